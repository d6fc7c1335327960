// The popup block kinds, their two registries, and parsing, filling and rebuilding of templates.
#include "session/popup_text.h"

#include <iomanip>
#include <sstream>
#include <type_traits>

#include "foundation/arg_string.h"
#include "foundation/debug_stream.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "script/core/variable_record.h"
#include "session/default_colours.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/matrix_repr.h"
#include "session/table_info.h"

using session::CurrentGroupsOf;
using session::GetDefaultColour;
using session::Group;
using session::Groups;
using session::KGraphicRepr;
using session::KTableInfo;
using session::LayerData;
using session::TableField;

namespace popup {

namespace {


// Turns popup templates into text for a table entry or a matrix value. Parse splits a template
// into literals and blocks, looking each block up by its letter in one of two registries, which
// RegistryOf fills on first need. EntryText and ValueText then join the literals with what the
// blocks give for the current context, and Template joins them with the block tokens to rebuild
// the source. There is always one literal more than there are blocks, so literal k + 1 follows
// block k. The three text methods share one output buffer, so a returned reference holds only
// until the next call.
char Letter(const std::string& codeName) {
    return codeName.empty() ? '\0' : codeName[0];
}

// Value i of a field; empty where the field holds no value for it.
std::string ValueOf(const TableField& field, long long i) {
    if (i < 0 || static_cast<std::size_t>(i) >= field.values.size()) return {};
    return field.values[static_cast<std::size_t>(i)];
}

// Joins the names with ", " in the order GroupsOf gives them. An entry outside the groups' range,
// or one in no group, gives an empty text.
std::string GroupNames(const KTableInfo& table, long long entry) {
    const Groups& groups = CurrentGroupsOf(table);
    if (entry < 0 || static_cast<std::size_t>(entry) >= groups.EntryCount()) return {};
    std::string out;
    for (const Group* g : groups.GroupsOf(static_cast<std::size_t>(entry))) {
        if (!out.empty()) out += ", ";
        out += g->name;
    }
    return out;
}

// Leading blanks skipped, the digits read, anything after them ignored; raises string 145 without a
// number (a sign or a value past 32 bits is no field number).
std::uint32_t ReadFieldNumber(std::string_view argument) {
    std::size_t i = 0;
    while (i < argument.size() &&
           (argument[i] == ' ' || argument[i] == '\t' || argument[i] == '\r' || argument[i] == '\n'))
        ++i;
    std::uint64_t n = 0;
    const std::size_t first = i;
    while (i < argument.size() && argument[i] >= '0' && argument[i] <= '9') {
        n = n * 10 + static_cast<std::uint64_t>(argument[i] - '0');
        // Stopping as soon as 32 bits are exceeded keeps the 64-bit sum from overflowing on a long
        // run of digits. 4294967296 is refused, while 4294967295 still passes.
        if (n > 0xFFFFFFFFull) break;
        ++i;
    }
    if (i == first || n > 0xFFFFFFFFull)
        throw KError(ArgString(LoadResString(kStrFieldNumberUnreadable)).Arg(std::string(argument)).Text());
    return static_cast<std::uint32_t>(n);
}

// ---- entry blocks ----

template <class Derived> class EntryBlockBase : public BaseBlock {
public:
    std::unique_ptr<BaseBlock> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

class FieldsName : public EntryBlockBase<FieldsName> {
public:
    // Parse looks only at the letter before the colon and skips the caption behind it. Captions
    // can therefore be reworded, but a changed letter makes existing templates fail or pick
    // another block.
    std::string CodeName() const override { return "A:Information Title"; }
    std::string Text(int, const KTableInfo& table) const override {
        const script::VariableRecord* v = table.GetVariable();
        return v ? v->name : std::string();
    }
};

class TimeEntry : public EntryBlockBase<TimeEntry> {
public:
    std::string CodeName() const override { return "I:Time Entry"; }
    std::string Text(int i, const KTableInfo& table) const override {
        // A table without times gives this fixed text, while a table with times but no value for
        // the entry gives an empty one.
        return table.HasTimes() ? ValueOf(table.TimeField(), i) : "No Time Set";
    }
};

class KeyEntry : public EntryBlockBase<KeyEntry> {
public:
    std::string CodeName() const override { return "J:Key Entry"; }
    std::string Text(int i, const KTableInfo& table) const override {
        return ValueOf(table.GetKeyField(), i);
    }
};

class EntryGroups : public EntryBlockBase<EntryGroups> {
public:
    std::string CodeName() const override { return "K:Groups"; }
    std::string Text(int i, const KTableInfo& table) const override { return GroupNames(table, i); }
};

// A block of an information field of the table; the field number follows the letter in the token.
class FieldBlock : public BaseBlock {
public:
    // The number goes between the letter and the colon, where Parse looks for the argument:
    // "C:Field Title" with field 2 gives "C2:Field Title". This needs code names that start with
    // exactly one letter.
    std::string Token() const override {
        const std::string name = CodeName();
        return name.substr(0, 1) + std::to_string(field) + name.substr(1);
    }
    std::string Caption() const override { return BaseBlock::Caption() + " " + std::to_string(field); }
    void ReadArguments(std::string_view argument) override { field = ReadFieldNumber(argument); }
    // Only a table with fields offers a choice; -1 (nothing chosen) names no field.
    void Edit(const KTableInfo& table, FieldChooser& chooser) override {
        if (table.GetFieldCount() < 1) return;
        if (const std::optional<std::int64_t> chosen = chooser.ChooseField(table, field))
            field = static_cast<std::uint32_t>(*chosen);
    }
    std::uint32_t field = 0;
};

class FieldTitle : public FieldBlock {
public:
    std::string CodeName() const override { return "C:Field Title"; }
    std::string Text(int, const KTableInfo& table) const override {
        // The unsigned comparison comes before the cast to int, so a number beyond the table's
        // fields never reaches GetField.
        return field < static_cast<std::uint32_t>(table.GetFieldCount())
                   ? table.GetField(static_cast<int>(field)).title
                   : std::string();
    }
    std::unique_ptr<BaseBlock> Clone() const override { return std::make_unique<FieldTitle>(*this); }
};

class FieldEntry : public FieldBlock {
public:
    std::string CodeName() const override { return "E:Field Entry"; }
    std::string Text(int i, const KTableInfo& table) const override {
        return field < static_cast<std::uint32_t>(table.GetFieldCount())
                   ? ValueOf(table.GetField(static_cast<int>(field)), i)
                   : std::string();
    }
    std::unique_ptr<BaseBlock> Clone() const override { return std::make_unique<FieldEntry>(*this); }
};

// ---- value blocks ----

const KTableInfo* TableOf(const KGraphicRepr& repr, bool rows) {
    return rows ? repr.RowTableOfSession() : repr.ColumnTableOfSession();
}

// The counterpart of EntryBlockBase for blocks that take a row and a column, with the same demand
// that Derived names the inheriting class.
template <class Derived> class ValueBlockBase : public ValueBaseBlock {
public:
    std::unique_ptr<ValueBaseBlock> Clone() const override {
        return std::make_unique<Derived>(static_cast<const Derived&>(*this));
    }
};

// The flag picks both the letter and the table, so one template serves the row and the column
// block. The row and column numbers play no part, as the title is the same for the whole axis.
template <bool Rows> class TableName : public ValueBlockBase<TableName<Rows>> {
public:
    std::string CodeName() const override { return Rows ? "A:Row Title" : "B:Column Title"; }
    std::string Text(int, int, const KGraphicRepr& repr, const LayerData&) const override {
        const KTableInfo* t = TableOf(repr, Rows);
        return t && t->GetVariable() ? t->GetVariable()->name : std::string();
    }
};

class Value : public ValueBlockBase<Value> {
public:
    std::string CodeName() const override { return "G:Value"; }
    std::string Text(int r, int c, const KGraphicRepr& repr, const LayerData& layer) const override {
        const KElement& e = layer.At(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c));
        // Absence is carried by the error, not by the value. The negated test catches a NaN error
        // as well as a negative one; written as error < 0 it would let NaN through.
        if (!(e.error >= 0.0f)) return "Absent";
        std::ostringstream os;
        // The precision counts decimals here: 3.14159 with precision 2 gives "3.14". A negative
        // precision is held to 0.
        os << std::fixed << std::setprecision(std::max(0, repr.precision)) << e.value;
        return os.str();
    }
};

class Error : public ValueBlockBase<Error> {
public:
    std::string CodeName() const override { return "H:Error"; }
    std::string Text(int r, int c, const KGraphicRepr& repr, const LayerData& layer) const override {
        const KElement& e = layer.At(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c));
        if (!(e.error >= 0.0f)) return "Absent";
        std::ostringstream os;
        // Without std::fixed the precision counts significant digits: with 2, an error of 0.01234
        // gives "0.012" and 1234 gives "1.2e+03". At least one digit is always asked for.
        os << std::setprecision(std::max(1, repr.precision)) << e.error;
        return os.str();
    }
};

template <bool Rows> class TimeOf : public ValueBlockBase<TimeOf<Rows>> {
public:
    std::string CodeName() const override { return Rows ? "I:Row Time Entry" : "L:Column Time Entry"; }
    std::string Text(int r, int c, const KGraphicRepr& repr, const LayerData&) const override {
        const KTableInfo* t = TableOf(repr, Rows);
        // Rows decides both the table and the number used to look into it. Unlike TimeEntry, a
        // table without times gives an empty text here.
        return t && t->HasTimes() ? ValueOf(t->TimeField(), Rows ? r : c) : std::string();
    }
};

template <bool Rows> class InternalOf : public ValueBlockBase<InternalOf<Rows>> {
public:
    std::string CodeName() const override { return Rows ? "J:Row Key Entry" : "M:Column Key Entry"; }
    std::string Text(int r, int c, const KGraphicRepr& repr, const LayerData&) const override {
        const KTableInfo* t = TableOf(repr, Rows);
        // The text comes from InternalField, whereas KeyEntry takes it from GetKeyField.
        return t ? ValueOf(t->InternalField(), Rows ? r : c) : std::string();
    }
};

template <bool Rows> class GroupsOf : public ValueBlockBase<GroupsOf<Rows>> {
public:
    std::string CodeName() const override { return Rows ? "K:Row Groups" : "N:Column Groups"; }
    std::string Text(int r, int c, const KGraphicRepr& repr, const LayerData&) const override {
        const KTableInfo* t = TableOf(repr, Rows);
        return t ? GroupNames(*t, Rows ? r : c) : std::string();
    }
};

class LayerBlock : public ValueBlockBase<LayerBlock> {
public:
    std::string CodeName() const override { return "P:Layer"; }
    std::string Text(int, int, const KGraphicRepr&, const LayerData& layer) const override {
        return layer.GetVariable() ? layer.GetVariable()->name : std::string();
    }
};

// Shared part of the four numbered value blocks; its token follows the same letter, number, colon
// pattern as FieldBlock's. The class is no template, so Edit learns through RowAxis which table to
// offer to the chooser.
class EntryBlock : public ValueBaseBlock {
public:
    std::string Token() const override {
        const std::string name = CodeName();
        return name.substr(0, 1) + std::to_string(field) + name.substr(1);
    }
    std::string Caption() const override { return ValueBaseBlock::Caption() + " " + std::to_string(field); }
    void ReadArguments(std::string_view argument) override { field = ReadFieldNumber(argument); }
    void Edit(const KGraphicRepr& repr, FieldChooser& chooser) override {
        const KTableInfo* table = TableOf(repr, RowAxis());
        if (!table) return;
        if (const std::optional<std::int64_t> chosen = chooser.ChooseField(*table, field))
            field = static_cast<std::uint32_t>(*chosen);
    }
    virtual bool RowAxis() const = 0;
    std::uint32_t field = 0;
};

// C, D: field titles; E, F: field values of the row or column.
template <bool Rows, bool Title> class FieldOf : public EntryBlock {
public:
    std::string CodeName() const override {
        return Title ? (Rows ? "C:Row Title" : "D:Column Title") : (Rows ? "E:Row Entry" : "F:Column Entry");
    }
    std::string Text(int r, int c, const KGraphicRepr& repr, const LayerData&) const override {
        const KTableInfo* t = TableOf(repr, Rows);
        // This also catches a field number of 4294967295, left by a choice of -1, before the cast
        // to int.
        if (!t || field >= static_cast<std::uint32_t>(t->GetFieldCount())) return {};
        const TableField& f = t->GetField(static_cast<int>(field));
        return Title ? f.title : ValueOf(f, Rows ? r : c);
    }
    std::unique_ptr<ValueBaseBlock> Clone() const override { return std::make_unique<FieldOf>(*this); }
    bool RowAxis() const override { return Rows; }
};

// The map is built on the first call, so its use does not depend on the order in which static
// objects are set up. It stays empty until InstallEntryBlocks has run.
EntryRegistry& EntryMap() {
    static EntryRegistry map;
    return map;
}
ValueRegistry& ValueMap() {
    static ValueRegistry map;
    return map;
}

template <class Block> void Register(std::map<char, BlockRef<Block>>& map, std::unique_ptr<Block> block) {
    const char letter = Letter(block->CodeName());
    // emplace keeps an existing entry, so a second block with the same letter would be dropped
    // without notice. Letters must be unique within a registry, though the two registries may
    // share them.
    map.emplace(letter, BlockRef<Block>(std::move(block)));
}

template <class Block> const std::map<char, BlockRef<Block>>& RegistryOf();
// Installing first lets Parse work without an earlier call by the program. Later calls cost only
// the test for an empty map.
template <> const EntryRegistry& RegistryOf<BaseBlock>() {
    InstallEntryBlocks();
    return EntryMap();
}
template <> const ValueRegistry& RegistryOf<ValueBaseBlock>() {
    InstallValueBlocks();
    return ValueMap();
}

// Logs the template, the zero-based place of the letter and the text from there on, then throws.
// Parse relies on this never returning: it goes on to use the lookup result without another test.
[[noreturn]] void Fail(std::string_view text, std::size_t letterAt, const std::string& message) {
    DebugStream() << text << "  POSITION " << letterAt << " " << text.substr(std::min(letterAt, text.size()))
                  << std::endl;
    throw KError(message);
}

} // namespace

ColorRef BaseBlock::Colour() const {
    const char letter = Letter(CodeName());
    // The entry letters are halved to get the colour number: C gives 2 / 2 = 1 and K gives 10 / 2
    // = 5.
    return GetDefaultColour(static_cast<unsigned>(letter - 'A') / 2);
}

ColorRef ValueBaseBlock::Colour() const {
    const char letter = Letter(CodeName());
    // The value letters are not halved, so A gives colour number 0 and P gives 15.
    return GetDefaultColour(static_cast<unsigned>(letter - 'A'));
}

void InstallEntryBlocks() {
    EntryRegistry& map = EntryMap();
    // A filled map is left alone, so the function may be called repeatedly.
    if (!map.empty()) return;
    Register<BaseBlock>(map, std::make_unique<FieldsName>());
    Register<BaseBlock>(map, std::make_unique<FieldTitle>());
    Register<BaseBlock>(map, std::make_unique<FieldEntry>());
    Register<BaseBlock>(map, std::make_unique<TimeEntry>());
    Register<BaseBlock>(map, std::make_unique<KeyEntry>());
    Register<BaseBlock>(map, std::make_unique<EntryGroups>());
}

// A new value block must be registered here, or Parse reports its letter as unknown.
void InstallValueBlocks() {
    ValueRegistry& map = ValueMap();
    if (!map.empty()) return;
    Register<ValueBaseBlock>(map, std::make_unique<TableName<true>>());
    Register<ValueBaseBlock>(map, std::make_unique<TableName<false>>());
    Register<ValueBaseBlock>(map, std::make_unique<FieldOf<true, true>>());
    Register<ValueBaseBlock>(map, std::make_unique<FieldOf<false, true>>());
    Register<ValueBaseBlock>(map, std::make_unique<FieldOf<true, false>>());
    Register<ValueBaseBlock>(map, std::make_unique<FieldOf<false, false>>());
    Register<ValueBaseBlock>(map, std::make_unique<Value>());
    Register<ValueBaseBlock>(map, std::make_unique<Error>());
    Register<ValueBaseBlock>(map, std::make_unique<TimeOf<true>>());
    Register<ValueBaseBlock>(map, std::make_unique<InternalOf<true>>());
    Register<ValueBaseBlock>(map, std::make_unique<GroupsOf<true>>());
    Register<ValueBaseBlock>(map, std::make_unique<TimeOf<false>>());
    Register<ValueBaseBlock>(map, std::make_unique<InternalOf<false>>());
    Register<ValueBaseBlock>(map, std::make_unique<GroupsOf<false>>());
    Register<ValueBaseBlock>(map, std::make_unique<LayerBlock>());
}

// Gives the registry as it stands, without installing: before InstallEntryBlocks or a first Parse
// it is empty. ValueBlocks behaves the same way.
const EntryRegistry& EntryBlocks() {
    return EntryMap();
}
const ValueRegistry& ValueBlocks() {
    return ValueMap();
}

// template -> literal { "<:" letter argument ":" caption ":>" literal }
template <class Block> void PopupText<Block>::Parse(std::string_view text) {
    const auto& registry = RegistryOf<Block>();
    // Both lists are built aside and moved into the members only at the end, so a template that
    // fails to parse leaves the previous one in force.
    std::vector<BlockRef<Block>> blocks;
    std::vector<std::string> literals;
    std::size_t p = text.find("<:");
    // Without a placeholder p is npos and the whole text becomes the one literal. Even an empty
    // template leaves one empty literal, which is how the text methods tell it from no template at
    // all.
    literals.emplace_back(text.substr(0, p));
    while (p != std::string_view::npos) {
        const std::size_t letterAt = p + 2;
        const char letter = letterAt < text.size() ? text[letterAt] : '\0';
        const auto found = registry.find(letter);
        if (found == registry.end())
            Fail(text, letterAt,
                 std::string("Unkown identifier in popup-text Code<:") +
                     (letter ? std::string(1, letter) : ""));
        // Each placeholder works on its own copy of the registry's BlockRef, because ReadArguments
        // changes the block.
        BlockRef<Block> block = found->second;
        const std::size_t colon = text.find(':', letterAt + 1);
        if (colon == std::string_view::npos) Fail(text, letterAt, LoadResString(kStrPopupCodeNotClosed));
        // In "<:E3:Field Entry:> kg" the letter is at 2 and the colon at 4, so the argument is the
        // one character "3".
        block->ReadArguments(text.substr(letterAt + 1, colon - letterAt - 1));
        // The search starts right behind the letter, so a placeholder without a caption, such as
        // "<:G:>", closes at the same colon that ends its argument.
        const std::size_t close = text.find(":>", letterAt + 1);
        if (close == std::string_view::npos) Fail(text, letterAt, LoadResString(kStrPopupCodeNotClosed));
        blocks.push_back(std::move(block));
        p = text.find("<:", close + 2);
        // The literal runs from behind ":>" to the next "<:" or to the end. In the example above
        // close is 16, so it starts at 18 and is " kg"; two adjoining placeholders get an empty
        // literal between them.
        literals.emplace_back(
            text.substr(close + 2, p == std::string_view::npos ? std::string_view::npos : p - close - 2));
    }
    blocks_ = std::move(blocks);
    literals_ = std::move(literals);
}

template <class Block> const std::string& PopupText<Block>::EntryText(int entry) {
    output_.clear();
    // Only the entry kind has a table as its context, so the other instantiation must not compile
    // the code below and gives an empty text.
    if constexpr (!std::is_same_v<Block, BaseBlock>) {
        (void)entry;
        return output_;
    } else {
        // No parsed template, no context or an entry outside the table gives an empty text. Blocks
        // therefore run only with an entry the table has.
        if (literals_.empty() || !context_ || entry < 0 ||
            static_cast<std::uint32_t>(entry) >= context_->Count())
            return output_;
        output_ = literals_[0];
        for (std::size_t k = 0; k < blocks_.size(); ++k) {
            output_ += blocks_[k]->Text(entry, *context_);
            output_ += literals_[k + 1];
        }
        return output_;
    }
}

template <class Block>
const std::string& PopupText<Block>::ValueText(int row, int column, const LayerData& layer) {
    output_.clear();
    if constexpr (!std::is_same_v<Block, ValueBaseBlock>) {
        (void)row, (void)column, (void)layer;
        return output_;
    } else {
        // The blocks cast row and column to unsigned and pass them straight to the layer, so
        // negative and too large numbers must be stopped here.
        if (literals_.empty() || !context_ || row < 0 || column < 0 ||
            static_cast<std::uint32_t>(row) >= layer.Rows() ||
            static_cast<std::uint32_t>(column) >= layer.Columns() || layer.Pairs().empty())
            return output_;
        // A discarded layer's stride is 0, so its one row answers every row index.
        if (std::size_t(row) * layer.RowStride() + std::size_t(column) >= layer.PairCount()) return output_;
        output_ = literals_[0];
        for (std::size_t k = 0; k < blocks_.size(); ++k) {
            output_ += blocks_[k]->Text(row, column, *context_, layer);
            output_ += literals_[k + 1];
        }
        return output_;
    }
}

// The tokens come from the blocks, not from the parsed text. Parse does not keep the captions
// written in a template, so a caption that differs from the block's own is not given back.
template <class Block> const std::string& PopupText<Block>::Template() {
    output_.clear();
    if (literals_.empty()) return output_;
    output_ = literals_[0];
    for (std::size_t k = 0; k < blocks_.size(); ++k) {
        output_ += blocks_[k].TokenText();
        output_ += literals_[k + 1];
    }
    return output_;
}

// The member functions are defined in this source file, so other files can link only against the
// two kinds instantiated here. Another block kind would need its own line and its own RegistryOf
// specialisation.
template class PopupText<BaseBlock>;
template class PopupText<ValueBaseBlock>;

} // namespace popup
