#pragma once

// A small strict JSON reader for tests: enough to check that the program's
// JSON is well-formed and to look values up by name. Throws
// std::runtime_error at the first fault, naming the byte offset.

#include <cctype>
#include <charconv>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tallymere::test
{

struct Json {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    double number = 0.0;
    std::string text; // a string's decoded bytes (UTF-8), or a number's source
    std::vector<Json> items;
    std::map<std::string, Json> members;

    const Json& operator[](const std::string& name) const
    {
        const auto found = members.find(name);
        if (kind != Kind::Object || found == members.end())
            throw std::runtime_error("no member " + name);
        return found->second;
    }
    const Json& operator[](std::size_t index) const
    {
        if (kind != Kind::Array || index >= items.size())
            throw std::runtime_error("no item " + std::to_string(index));
        return items[index];
    }
    bool IsNull() const { return kind == Kind::Null; }
};

class JsonReader
{
public:
    static Json Parse(std::string_view text)
    {
        JsonReader reader(text);
        Json value = reader.Value();
        reader.SkipBlanks();
        if (reader.at_ != text.size())
            reader.Fail("text after the value");
        return value;
    }

private:
    explicit JsonReader(std::string_view text) : text_(text) {}

    [[noreturn]] void Fail(const std::string& what) const
    {
        throw std::runtime_error("JSON: " + what + " at byte " + std::to_string(at_));
    }
    void SkipBlanks()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' ||
                                      text_[at_] == '\r' || text_[at_] == '\t'))
            ++at_;
    }
    char Peek()
    {
        SkipBlanks();
        return at_ < text_.size() ? text_[at_] : '\0';
    }
    void Expect(char c)
    {
        if (Peek() != c)
            Fail(std::string("expected ") + c);
        ++at_;
    }
    bool Literal(std::string_view word)
    {
        if (text_.substr(at_, word.size()) != word)
            return false;
        at_ += word.size();
        return true;
    }

    Json Value()
    {
        Json value;
        const char c = Peek();
        if (c == '{') {
            value.kind = Json::Kind::Object;
            ++at_;
            if (Peek() == '}') {
                ++at_;
                return value;
            }
            do {
                SkipBlanks();
                std::string name = String();
                Expect(':');
                if (!value.members.emplace(name, Value()).second)
                    Fail("duplicate member " + name);
            } while (Peek() == ',' && ++at_);
            Expect('}');
        } else if (c == '[') {
            value.kind = Json::Kind::Array;
            ++at_;
            if (Peek() == ']') {
                ++at_;
                return value;
            }
            do {
                value.items.push_back(Value());
            } while (Peek() == ',' && ++at_);
            Expect(']');
        } else if (c == '"') {
            value.kind = Json::Kind::String;
            value.text = String();
        } else if (Literal("null")) {
        } else if (Literal("true") || Literal("false")) {
            value.kind = Json::Kind::Bool;
            value.boolean = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
        } else {
            value.kind = Json::Kind::Number;
            value.text = Number();
            std::from_chars(value.text.data(), value.text.data() + value.text.size(), value.number);
        }
        return value;
    }

    std::string Number()
    {
        const std::size_t start = at_;
        const auto digits = [&] {
            const std::size_t from = at_;
            while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])))
                ++at_;
            return at_ > from;
        };
        if (at_ < text_.size() && text_[at_] == '-')
            ++at_;
        if (at_ < text_.size() && text_[at_] == '0')
            ++at_;
        else if (!digits())
            Fail("bad number");
        if (at_ < text_.size() && text_[at_] == '.') {
            ++at_;
            if (!digits())
                Fail("bad fraction");
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-'))
                ++at_;
            if (!digits())
                Fail("bad exponent");
        }
        return std::string(text_.substr(start, at_ - start));
    }

    static void AppendUtf8(std::string& out, unsigned code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    std::string String()
    {
        if (at_ >= text_.size() || text_[at_] != '"')
            Fail("expected a string");
        ++at_;
        std::string out;
        while (true) {
            if (at_ >= text_.size())
                Fail("unterminated string");
            const char c = text_[at_++];
            if (c == '"')
                return out;
            if (static_cast<unsigned char>(c) < 0x20)
                Fail("control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size())
                Fail("unterminated escape");
            const char e = text_[at_++];
            const std::string_view simple = "\"\\/bfnrt";
            const std::string_view meaning = "\"\\/\b\f\n\r\t";
            if (const auto k = simple.find(e); k != std::string_view::npos) {
                out += meaning[k];
            } else if (e == 'u' && at_ + 4 <= text_.size()) {
                unsigned code = 0;
                const auto result =
                    std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16);
                if (result.ptr != text_.data() + at_ + 4)
                    Fail("bad \\u escape");
                at_ += 4;
                AppendUtf8(out, code);
            } else {
                Fail("bad escape");
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

} // namespace tallymere::test
