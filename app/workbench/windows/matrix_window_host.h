// The main frame as the data-matrix windows see it: their command programs go to its calculator, their
// selection changes to its selection programs, their follow-up analyses to its operations.
#pragma once

namespace views {
class KDendrFrame;
class KDendrFrameHost;
} // namespace views

namespace frame {

class CMainFrame;

// The frame's host for its data-matrix windows (one per frame, owned by it).
views::KDendrFrameHost& MatrixWindowHost(CMainFrame& frame);

// The data-matrix window of the active MDI child (the last active one while the frame is inactive).
views::KDendrFrame* ActiveMatrixWindow(const CMainFrame& frame);

} // namespace frame
