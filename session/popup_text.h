// Information popups: templates of literal text and "<:L arg:caption:>" codes, parsed into blocks that
// give the text of one entry of a table (entry popups) or of one cell of a layer (value popups).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/color_ref.h"

namespace session {

class KGraphicRepr;
class KTableInfo;
class LayerData;

} // namespace session

namespace popup {

// Chooses an information field of a table for a field block (the template editors' "Select Field"); the
// chosen position, -1 for none chosen, or nothing when the person cancels.
class FieldChooser {
public:
    virtual ~FieldChooser() = default;
    virtual std::optional<std::int64_t> ChooseField(const session::KTableInfo& table, std::uint32_t current) = 0;
};

// Base of the entry blocks: a code of an entry template, read for entry i of a table.
class BaseBlock {
public:
    using Context = session::KTableInfo;
    virtual ~BaseBlock() = default;
    // Code letter, ":", default caption.
    virtual std::string CodeName() const = 0;
    virtual std::string Text(int entry, const session::KTableInfo& table) const = 0;
    virtual std::string Token() const { return CodeName(); }
    // The text between the letter and the first ":" after it.
    virtual void ReadArguments(std::string_view argument) { (void)argument; }
    // Field blocks let the person choose their field; the others have nothing to edit.
    virtual void Edit(const session::KTableInfo& table, FieldChooser& chooser) { (void)table, (void)chooser; }
    virtual ColorRef Colour() const;
    virtual std::string Caption() const { return CodeName().substr(2); }
    virtual std::unique_ptr<BaseBlock> Clone() const = 0;
};

// Base of the value blocks: a code of a value template, read for cell (r, c) of a layer.
class ValueBaseBlock {
public:
    using Context = session::KGraphicRepr;
    virtual ~ValueBaseBlock() = default;
    virtual std::string CodeName() const = 0;
    virtual std::string Text(int row, int column, const session::KGraphicRepr& repr,
                             const session::LayerData& layer) const = 0;
    virtual std::string Token() const { return CodeName(); }
    virtual void ReadArguments(std::string_view argument) { (void)argument; }
    virtual std::unique_ptr<ValueBaseBlock> Clone() const = 0;
    // Field blocks choose a field of the row table (row codes) or of the column table.
    virtual void Edit(const session::KGraphicRepr& repr, FieldChooser& chooser) { (void)repr, (void)chooser; }
    virtual std::string Caption() const { return CodeName().substr(2); }
    virtual ColorRef Colour() const;
};

// An owned block; copies clone it.
template <class Block> class BlockRef {
public:
    BlockRef() = default;
    explicit BlockRef(std::unique_ptr<Block> block) : block_(std::move(block)) {}
    BlockRef(const BlockRef& other) : block_(other.block_ ? other.block_->Clone() : nullptr) {}
    BlockRef& operator=(const BlockRef& other) {
        if (this != &other) block_ = other.block_ ? other.block_->Clone() : nullptr;
        return *this;
    }
    BlockRef(BlockRef&&) noexcept = default;
    BlockRef& operator=(BlockRef&&) noexcept = default;

    Block* operator->() const { return block_.get(); }
    Block& operator*() const { return *block_; }
    explicit operator bool() const { return block_ != nullptr; }
    // "<:" + Token + ":>".
    const std::string& TokenText() const {
        token_ = "<:" + block_->Token() + ":>";
        return token_;
    }

private:
    std::unique_ptr<Block> block_;
    mutable std::string token_;
};

using EntryRegistry = std::map<char, BlockRef<BaseBlock>>;
using ValueRegistry = std::map<char, BlockRef<ValueBaseBlock>>;
// Filled once by the Install calls (each does nothing when its map is filled).
const EntryRegistry& EntryBlocks();
const ValueRegistry& ValueBlocks();
void InstallEntryBlocks();
void InstallValueBlocks();

// A parsed template. After a successful parse it holds one literal more than blocks.
template <class Block> class PopupText {
public:
    explicit PopupText(const typename Block::Context* context = nullptr) : context_(context) {}

    void SetContext(const typename Block::Context* context) { context_ = context; }
    // Raises KError on a bad template and then keeps what it held.
    void Parse(std::string_view text);
    // Entry popups: the text for entry i; empty for an index outside the table or before any parse.
    const std::string& EntryText(int entry);
    // Value popups: the text for cell (r, c) of the layer; empty outside it.
    const std::string& ValueText(int row, int column, const session::LayerData& layer);
    // The template rebuilt from the parsed form, each caption the block's own.
    const std::string& Template();

    const std::vector<BlockRef<Block>>& Blocks() const { return blocks_; }
    const std::vector<std::string>& Literals() const { return literals_; }
    bool IsEmpty() const { return literals_.empty(); }

private:
    std::vector<BlockRef<Block>> blocks_;
    std::vector<std::string> literals_;
    std::string output_;
    const typename Block::Context* context_;
};

using EntryPopup = PopupText<BaseBlock>;
using ValuePopup = PopupText<ValueBaseBlock>;

extern template class PopupText<BaseBlock>;
extern template class PopupText<ValueBaseBlock>;

// The templates the program starts with.
inline constexpr const char* kDefaultEntryTemplate = "Key: <:J:Internal Entry:>";
inline constexpr const char* kDefaultValueTemplate =
    "<:P:Layer:> : (<:G:Value:>,<:H:Error:>)\r\n <:J:Internal Entry:>\r\n<:L:Column Time Entry:> ";

} // namespace popup
