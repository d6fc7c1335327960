// What the PCA and SOM windows share: the subset and layer a window shows, its direction, its title, its
// place among the subset's views, and the warning boxes it asks the session for.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "session/action_manager.h"
#include "session/subset.h"
#include "session/updateable.h"

namespace script {
class VariableRecord;
}
namespace session {
class CurveItem;
class MatrixRepr;
class Session;
} // namespace session
class XmlReader;
class XmlWriter;

// The main frame's side of a PCA or SOM window, as far as the two kinds ask the same of it.
class MultivariateFrameHost {
public:
    virtual ~MultivariateFrameHost() = default;
    virtual void ActivateWindow() = 0;
    virtual bool IsActiveWindow() const = 0;
    virtual void CloseWindow() = 0;
    // The frame's layer and then its subset become the main frame's current ones.
    virtual void MakeCurrent(script::VariableRecord* layer, script::VariableRecord* subset) = 0;
    // The toolbar's layer box lists the layers with a result for the frame's subset and direction.
    virtual void FillLayerBox() = 0;
    // A calculation is running in the session.
    virtual bool IsBusy() const = 0;
    // Element "Window"; reading gives the stored focus flag.
    virtual void WriteWindowState(XmlWriter& writer) = 0;
    virtual bool ReadWindowState(XmlReader& reader) = 0;
    // A profile over the rows (true) or columns into the subset's data-matrix window or into a plot
    // window of the subset; its undo steps go into `actions`. False when it could not be shown.
    virtual bool AddProfileToMainView(const session::CurveItem& profile, bool rows, session::ActionList& actions) = 0;
    virtual bool AddProfileToPlotView(const session::CurveItem& profile, bool rows, session::ActionList& actions) = 0;
};

class MultivariateFrame : public QWidget, public session::Updateable {
public:
    bool Rows() const { return rows_; }
    const session::KSubsetAccess& Subset() const { return subset_; }
    script::VariableRecord* LayerVariable() const { return layer_; }
    const std::string& LayerName() const { return layerName_; }
    session::Session& GetSession() const { return session_; }
    session::MatrixRepr& Graphics() const { return graphics_; }
    std::string SubsetName() const;
    // The kind's name, the subset, ": " and the layer, and "(Transposed)" for the columns' analysis.
    std::string Title() const;
    void UpdateTitle();

    // Whether the variable holds a layer.
    static bool HoldsLayer(const script::VariableRecord* variable);

    virtual bool HasValidResult() const = 0;
    // Closes the window: the profiles' programs go, the subset forgets the window.
    virtual void Destroy() = 0;
    void Close() override;
    bool IsValid() const override;
    // The title and the stored layer name follow a rename.
    void VariableRenamed(const script::VariableRecord& variable, const std::string& oldName) override;
    // The shown layer is gone or hidden: another layer with a result is shown; false when none has one.
    bool HasContent();

protected:
    // `kindName` begins the title ("PCA ", "SOM "); `viewKind` is the kind among the subset's views.
    MultivariateFrame(std::string kindName, int viewKind, bool rows, session::KSubsetAccess subset, session::Session& session,
                      session::MatrixRepr& graphics, QWidget* parent);
    // The window leaves its subset's views unless it did so when it was destroyed as a view.
    ~MultivariateFrame() override;
    void WarnBox(const std::string& text);
    virtual MultivariateFrameHost* FrameHost() const = 0;
    // Pieces of the window's stored state. The layer a "Layer" element names, null for none (a name that
    // holds no value is an error); the "Window" element through the host, giving the stored focus (without a
    // host it is skipped); the "Curves" element's Shown flag and its profiles, each defined one handed to `take`.
    script::VariableRecord* ReadLayerElement(XmlReader& reader);
    bool ReadWindowElement(XmlReader& reader);
    void ReadCurvesElement(XmlReader& reader, bool& shown, const std::function<void(const session::CurveItem&)>& take);

    session::Session& session_;
    session::MatrixRepr& graphics_;
    session::KSubsetAccess subset_;
    script::VariableRecord* layer_ = nullptr;
    std::string layerName_;
    bool rows_ = true;
    bool destroyed_ = false;

private:
    std::string kindName_;
    int viewKind_;
};
