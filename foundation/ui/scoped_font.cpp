// The scoped font of the drawing routines.
#include "foundation/ui/scoped_font.h"

namespace {
int Tenths(float angle) {
    return static_cast<int>(angle * 10);
}
} // namespace

ScopedFont::~ScopedFont() {
    if (selected_) Deselect();
}

void ScopedFont::Make(LogFont font) {
    font_ = std::move(font);
    created_ = true;
}

void ScopedFont::CreateArial(int height, float angle) {
    LogFont f;
    f.face = "arial";
    f.height = -height;
    f.escapement = f.orientation = Tenths(angle);
    f.weight = 400;
    Make(f);
}

bool ScopedFont::CreateSansSerif() {
    LogFont f;
    f.face = "MS Sans Serif";
    f.height = -8;
    f.weight = 400;
    Make(f);
    return created_;
}

bool ScopedFont::CreateWingdings(int height) {
    LogFont f;
    f.face = "wingdings";
    f.height = -height;
    f.weight = 400;
    Make(f);
    return created_;
}

std::optional<ScopedFont::LogFont> ScopedFont::SelectInto(DC& dc) {
    if (selected_) dc_->SelectFont(previous_);
    previous_ = dc.SelectFont(font_);
    dc_ = &dc;
    selected_ = true;
    return previous_;
}

std::optional<ScopedFont::LogFont> ScopedFont::Deselect() {
    if (!selected_ || !dc_) return std::nullopt;
    selected_ = false;
    return dc_->SelectFont(previous_);
}

template <class Change> const ScopedFont::LogFont* ScopedFont::Modify(Change change) {
    if (!created_) return nullptr;
    change(font_);
    // The DC goes back to its own font first and then takes the new one, so what it held before this
    // font was first selected stays the font to put back.
    if (selected_) {
        dc_->SelectFont(previous_);
        dc_->SelectFont(font_);
    }
    return &font_;
}

const ScopedFont::LogFont* ScopedFont::SetHeight(int height) {
    return Modify([&](LogFont& f) { f.height = -height; });
}

const ScopedFont::LogFont* ScopedFont::SetAngle(float angle) {
    return Modify([&](LogFont& f) { f.escapement = f.orientation = Tenths(angle); });
}

const ScopedFont::LogFont* ScopedFont::SetBold(bool bold) {
    return Modify([&](LogFont& f) { f.weight = bold ? 900 : 400; });
}
