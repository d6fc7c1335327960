// Element-tree XML: a document held as a tree of blocks, turned into one string of XML or built from one.
#pragma once

#include <memory>
#include <string>
#include <vector>

// One token of parsed XML text: text between tags, a start tag, or an end tag.
class TXMLunit {
public:
    virtual ~TXMLunit() = default;
    bool isText = false;
    bool isStart = false;
    // An end tag, or a start tag written as self-closing.
    bool isEnd = false;
    // The element name, or the text.
    std::string text;
    std::vector<std::string> attributeNames;
    std::vector<std::string> attributeValues;
};

class TXMLblock {
public:
    enum Kind { kText = 1, kContainer = 2 };

    // A text block.
    TXMLblock(std::string name, std::string text);
    // An empty container block.
    explicit TXMLblock(std::string name = {});
    virtual ~TXMLblock() = default;
    TXMLblock(const TXMLblock&) = delete;
    TXMLblock& operator=(const TXMLblock&) = delete;

    TXMLblock* AddChild(std::string name, std::string text);
    // The block belongs to this one from now on.
    TXMLblock* AddBlock(std::unique_ptr<TXMLblock> block);
    void AddAttribute(std::string name, std::string text);
    void AddAttribute(std::string name, int value);
    // Fixed-point with `decimals` digits after the point, limited to 0..20.
    void AddAttribute(std::string name, double value, int decimals);
    // The first attribute of that name, compared without case.
    bool GetAttribute(const std::string& name, std::string& value) const;
    std::string AttributeName(int i) const;
    std::string AttributeValue(int i) const;
    std::size_t AttributeCount() const { return names_.size(); }

    void SetText(std::string text);
    bool GetText(std::string& text) const;
    void Clear();

    Kind GetKind() const { return kind_; }
    const std::string& Name() const { return name_; }
    const std::vector<std::unique_ptr<TXMLblock>>& Children() const { return children_; }

    // Appends the XML of this block and its children: no declaration, no line breaks.
    void ToString(std::string& out) const;
    // Replaces this block by the tree read from the text; false with the error text on unbalanced tags.
    bool Parse(const std::string& text, std::string& error);

private:
    std::size_t Build(const std::vector<TXMLunit>& units, std::size_t pos, std::string& error, int depth);

    Kind kind_;
    std::string name_;
    std::string text_;
    std::vector<std::unique_ptr<TXMLblock>> children_;
    std::vector<std::string> names_;
    std::vector<std::string> values_;
};
