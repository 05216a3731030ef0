#pragma once

// A small HTML reader for tests of the program's own HTML: it splits the
// text into tags and text, decodes the character references the program
// writes, checks that every element opened is closed in order (void
// elements and SVG's self-closed ones aside), and collects every <table>'s
// header and body cells with their title attributes. It is no general
// HTML parser: comments, CDATA and unquoted attributes are errors here.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tallymere::test
{

struct HtmlAttribute {
    std::string element;
    std::string name;
    std::string value; // decoded
};

struct MiniTableCell {
    std::string text; // decoded, tags left out
    std::string title;
    bool hasTitle = false;
    bool numeric = false; // class="num": a figure, its title the exact value
};

struct MiniTable {
    std::vector<std::string> header;              // the <th> texts of <thead>
    std::vector<std::vector<MiniTableCell>> rows; // the <td>s of <tbody>'s rows
    bool hasHead = false;
    bool hasBody = false;
};

struct MiniHtmlDocument {
    bool doctype = false;                // starts with <!DOCTYPE html>
    std::vector<std::string> errors;     // what is malformed, empty when nothing
    std::map<std::string, int> elements; // how often each element opens
    std::vector<HtmlAttribute> attributes;
    std::vector<MiniTable> tables;
    std::string styleText; // the text inside every <style>
    std::string text;      // all text outside tags, decoded
};

inline std::string DecodeHtml(std::string_view text, std::vector<std::string>& errors)
{
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '&') {
            out += text[at];
            continue;
        }
        const std::size_t end = text.find(';', at);
        const std::string_view name =
            end == std::string_view::npos ? "" : text.substr(at + 1, end - at - 1);
        if (name == "amp")
            out += '&';
        else if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "quot")
            out += '"';
        else if (name == "#39")
            out += '\'';
        else {
            errors.push_back("unknown character reference at " + std::string(text.substr(at, 8)));
            out += '&';
            continue;
        }
        at = end;
    }
    return out;
}

inline bool IsVoidElement(std::string_view name)
{
    return name == "meta" || name == "br" || name == "hr" || name == "img" || name == "link" ||
           name == "input";
}

inline MiniHtmlDocument ParseMiniHtml(std::string_view html)
{
    MiniHtmlDocument doc;
    constexpr std::string_view kDoctype = "<!DOCTYPE html>";
    std::size_t at = 0;
    if (html.substr(0, kDoctype.size()) == kDoctype) {
        doc.doctype = true;
        at = kDoctype.size();
    }
    std::vector<std::string> open;
    MiniTable* table = nullptr;
    std::string section; // thead or tbody of the current table
    MiniTableCell* cell = nullptr;
    std::string* headerCell = nullptr;
    const auto addText = [&](const std::string& text) {
        doc.text += text;
        if (!open.empty() && open.back() == "style")
            doc.styleText += text;
        if (cell != nullptr)
            cell->text += text;
        if (headerCell != nullptr)
            *headerCell += text;
    };
    while (at < html.size()) {
        const std::size_t tagStart = html.find('<', at);
        if (tagStart != at) {
            const std::size_t end = tagStart == std::string_view::npos ? html.size() : tagStart;
            const std::string_view raw = html.substr(at, end - at);
            if (raw.find('>') != std::string_view::npos)
                doc.errors.push_back("a bare > in text");
            addText(DecodeHtml(raw, doc.errors));
            at = end;
            continue;
        }
        const std::size_t tagEnd = html.find('>', tagStart);
        if (tagEnd == std::string_view::npos) {
            doc.errors.push_back("a tag that never ends");
            break;
        }
        std::string_view tag = html.substr(tagStart + 1, tagEnd - tagStart - 1);
        at = tagEnd + 1;
        if (tag.starts_with('!') || tag.starts_with('?')) {
            doc.errors.push_back("a comment or declaration inside the document");
            continue;
        }
        if (tag.starts_with('/')) {
            const std::string name(tag.substr(1));
            if (open.empty() || open.back() != name) {
                doc.errors.push_back(
                    "</" + name + "> closes " +
                    (open.empty() ? std::string("nothing") : "<" + open.back() + ">"));
                continue;
            }
            open.pop_back();
            if (name == "td")
                cell = nullptr;
            if (name == "th")
                headerCell = nullptr;
            if (name == "thead" || name == "tbody")
                section.clear();
            if (name == "table")
                table = nullptr;
            continue;
        }
        const bool selfClosed = tag.ends_with('/');
        if (selfClosed)
            tag.remove_suffix(1);
        const std::size_t nameEnd = tag.find_first_of(" \n\t");
        const std::string name(tag.substr(0, nameEnd));
        ++doc.elements[name];
        std::string title;
        bool hasTitle = false;
        bool numeric = false;
        std::size_t a = nameEnd == std::string_view::npos ? tag.size() : nameEnd;
        while (a < tag.size()) {
            while (a < tag.size() && (tag[a] == ' ' || tag[a] == '\n' || tag[a] == '\t'))
                ++a;
            if (a >= tag.size())
                break;
            const std::size_t equals = tag.find('=', a);
            if (equals == std::string_view::npos || equals + 1 >= tag.size() ||
                tag[equals + 1] != '"') {
                doc.errors.push_back("an attribute without a quoted value in <" + name + ">");
                break;
            }
            const std::size_t close = tag.find('"', equals + 2);
            if (close == std::string_view::npos) {
                doc.errors.push_back("an attribute value that never ends in <" + name + ">");
                break;
            }
            const std::string attribute(tag.substr(a, equals - a));
            const std::string value =
                DecodeHtml(tag.substr(equals + 2, close - equals - 2), doc.errors);
            if (attribute.find_first_of("<>'\"") != std::string::npos)
                doc.errors.push_back("a strange attribute name in <" + name + ">");
            doc.attributes.push_back({name, attribute, value});
            if (attribute == "title") {
                title = value;
                hasTitle = true;
            }
            numeric = numeric || (attribute == "class" && value == "num");
            a = close + 1;
        }
        if (name == "table") {
            doc.tables.emplace_back();
            table = &doc.tables.back();
        } else if (table != nullptr && (name == "thead" || name == "tbody")) {
            section = name;
            (name == "thead" ? table->hasHead : table->hasBody) = true;
        } else if (table != nullptr && name == "tr" && section == "tbody") {
            table->rows.emplace_back();
        } else if (table != nullptr && name == "td" && section == "tbody" && !table->rows.empty()) {
            table->rows.back().push_back({{}, title, hasTitle, numeric});
            cell = &table->rows.back().back();
        } else if (table != nullptr && name == "th" && section == "thead") {
            table->header.emplace_back();
            headerCell = &table->header.back();
        }
        if (!selfClosed && !IsVoidElement(name))
            open.push_back(name);
    }
    for (const std::string& name : open)
        doc.errors.push_back("<" + name + "> is never closed");
    return doc;
}

} // namespace tallymere::test
