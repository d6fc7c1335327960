// A font owned by a drawing routine: made as one of the program's three fonts, selected into a device
// context, changed in place while selected, and the context's previous font put back at the end.
#pragma once

#include <optional>

#include "platform/qt/dc.h"

class ScopedFont {
public:
    using LogFont = platform::qt::LogFont;
    using DC = platform::qt::DC;

    ScopedFont() = default;
    ~ScopedFont();
    ScopedFont(const ScopedFont&) = delete;
    ScopedFont& operator=(const ScopedFont&) = delete;

    // "arial" of character height h, turned by the angle in degrees (escapement and orientation in
    // tenths, truncated), normal weight.
    void CreateArial(int height, float angle);
    // The small interface font, "MS Sans Serif" of character height 8. True when the font was made.
    bool CreateSansSerif();
    // The symbol font "wingdings" of character height h. True when the font was made.
    bool CreateWingdings(int height);

    // Selects the font into the DC (first putting back what it replaced in the DC it was selected into)
    // and gives the font it replaced.
    std::optional<LogFont> SelectInto(DC& dc);
    // Puts the replaced font back; gives the font taken out (this one), nothing when not selected.
    std::optional<LogFont> Deselect();

    // Change the font in place, reselecting it when selected. Nothing happens, and the result is null,
    // for a font not made by one of the Create calls; else the result is the new font.
    const LogFont* SetHeight(int height);
    const LogFont* SetAngle(float angle);
    const LogFont* SetBold(bool bold);

    bool Created() const { return created_; }
    bool Selected() const { return selected_; }
    const LogFont& Font() const { return font_; }
    DC* Context() const { return dc_; }

private:
    void Make(LogFont font);
    template <class Change> const LogFont* Modify(Change change);

    LogFont font_;
    LogFont previous_;
    DC* dc_ = nullptr;
    bool created_ = false;
    bool selected_ = false;
};
