/*
 * Parses one line of the host's script into a Command or an error message, in two stages. A Lexer
 * walks the line once with a cursor and produces Word, Value and Option tokens, stopping at the
 * first lexical fault or at a "--" comment. parseScriptLine then looks at the first token: a
 * dotted word goes to buildCall, and any other word goes to a CommandBuilder. The builder
 * dispatches on the command name and checks the remaining tokens with shared helpers for options,
 * sizes, integers and points. Every stage reports its fault as a Failure, and a failed line hands
 * back a default Command.
 */
#include "host/ScriptParser.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <optional>
#include <system_error>

namespace velmora::host {
namespace {

// One lexical unit. An option carries both its name in `word` and its value in `value`. A bare
// true or false becomes a Value token rather than a Word.
struct Token {
    enum class Kind { Word, Value, Option };
    Kind kind = Kind::Word;
    std::string word;     // Word: the word; Option: the option's name
    bool parens = false;  // Word written as `word()`
    ScriptValue value;    // Value, Option
};

// The message of a lexing or building fault; an empty optional means there was no fault.
struct Failure {
    std::string message;
};

// Character classes are plain ASCII. isSpace leaves out '\n', so a newline inside a line is
// reported as an unexpected character.
bool isIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isIdentChar(char c) { return isIdentStart(c) || isDigit(c); }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// Wraps text in single quotes for messages without escaping it, so a quote inside the text shows
// as it is.
std::string quoted(std::string_view s) {
    std::string r;
    r.reserve(s.size() + 2);
    r.push_back('\'');
    r.append(s);
    r.push_back('\'');
    return r;
}

// Holds a view of the line, not a copy, so the line must outlive the lexer. The cursor `i_` is its
// only state and only moves forward.
class Lexer {
public:
    explicit Lexer(std::string_view line) : s_(line) {}

    // Splits the whole line; on a lexical fault returns the message in `fail`.
    std::vector<Token> run(std::optional<Failure>& fail) {
        // The loop stops as soon as `fail` is set, so after a fault the returned tokens are only
        // those read before it; parseScriptLine ignores them then.
        std::vector<Token> tokens;
        while (!fail) {
            skipSpace();
            if (atEnd() || atComment()) break;
            Token t;
            if (!next(t, fail)) break;
            tokens.push_back(std::move(t));
        }
        return tokens;
    }

private:
    bool atEnd() const { return i_ >= s_.size(); }
    // Past the end, peek returns '\0', which matches no character class. Lookaheads such as
    // peek(1) therefore never read outside the line.
    char peek(size_t k = 0) const { return i_ + k < s_.size() ? s_[i_ + k] : '\0'; }
    bool atComment() const { return peek() == '-' && peek(1) == '-'; }
    void skipSpace() {
        while (!atEnd() && isSpace(peek())) ++i_;
    }
    // A token must be followed by space, a comment or the end of the line.
    bool atTokenEnd() const { return atEnd() || isSpace(peek()) || atComment(); }

    // The first character picks the token: a letter or '_' starts a word or option, and a quote,
    // '[', digit, sign or '.' starts a value that must then end cleanly. A '-' here cannot begin a
    // comment, because run checks atComment before calling.
    bool next(Token& t, std::optional<Failure>& fail) {
        const char c = peek();
        if (isIdentStart(c)) return word(t, fail);
        if (c == '"' || c == '[' || isDigit(c) || c == '+' || c == '-' || c == '.') {
            t.kind = Token::Kind::Value;
            return value(t.value, fail) && requireEnd(fail);
        }
        // s_[i_] is in range because run breaks at the end of the line before calling next.
        fail = Failure{"unexpected character " + quoted(std::string_view(&s_[i_], 1))};
        return false;
    }

    // On a glued suffix, as in 5x or "a"b, the bad text up to the next space goes into the
    // message, e.g. unexpected text 'x' right after a value.
    bool requireEnd(std::optional<Failure>& fail) {
        if (atTokenEnd()) return true;
        const size_t start = i_;
        while (!atEnd() && !isSpace(peek())) ++i_;
        fail = Failure{"unexpected text " + quoted(s_.substr(start, i_ - start)) + " right after a value"};
        return false;
    }

    // Words may contain dots, so INTERFACE.FUNCTION lexes as one word. A following ':' makes the
    // word an option name, and a following "()" marks it as written with parentheses. Anything
    // else glued on is an error.
    bool word(Token& t, std::optional<Failure>& fail) {
        const size_t start = i_;
        while (!atEnd() && (isIdentChar(peek()) || peek() == '.')) ++i_;
        t.word = std::string(s_.substr(start, i_ - start));
        // An option's value may follow after spaces, as in `width: 2`, but a comment or the end of
        // the line in its place is refused.
        if (peek() == ':') {
            ++i_;
            skipSpace();
            if (atEnd() || atComment()) {
                fail = Failure{"option " + quoted(t.word) + " has no value"};
                return false;
            }
            t.kind = Token::Kind::Option;
            if (isIdentStart(peek())) {
                // Only true and false are bare words among values.
                const size_t vs = i_;
                while (!atEnd() && isIdentChar(peek())) ++i_;
                const std::string_view w = s_.substr(vs, i_ - vs);
                if (w != "true" && w != "false") {
                    fail = Failure{"option " + quoted(t.word) +
                                   " has a value that is not a string, number, "
                                   "true, false or point: " +
                                   quoted(w)};
                    return false;
                }
                t.value.kind = ScriptValue::Kind::Bool;
                t.value.boolean = (w == "true");
                return requireEnd(fail);
            }
            // Here the value must be a string, point or number. Anything else falls to number(),
            // so width:# reports malformed number '#'.
            return value(t.value, fail) && requireEnd(fail);
        }
        // Only an empty pair is accepted: `undo()` lexes, while `f(1)` is refused with a hint to
        // separate arguments by spaces.
        if (peek() == '(') {
            ++i_;
            if (peek() != ')') {
                fail = Failure{"expected ')' after " + quoted(t.word + "(") +
                               ": arguments follow the parentheses-free form, separated by spaces"};
                return false;
            }
            ++i_;
            t.parens = true;
        }
        if (!atTokenEnd()) {
            const size_t bad = i_;
            while (!atEnd() && !isSpace(peek())) ++i_;
            fail = Failure{"unexpected text " + quoted(s_.substr(bad, i_ - bad)) + " after " + quoted(t.word)};
            return false;
        }
        // A standalone true or false becomes a Bool value, so it can serve as a call argument; as
        // an option's value it is handled above.
        if (t.word == "true" || t.word == "false") {
            t.kind = Token::Kind::Value;
            t.value.kind = ScriptValue::Kind::Bool;
            t.value.boolean = (t.word == "true");
        }
        return true;
    }

    // Anything that is not a quote or '[' is tried as a number, which also reports stray text as a
    // malformed number.
    bool value(ScriptValue& v, std::optional<Failure>& fail) {
        const char c = peek();
        if (c == '"') return string(v, fail);
        if (c == '[') return point(v, fail);
        return number(v, fail);
    }

    bool string(ScriptValue& v, std::optional<Failure>& fail) {
        ++i_;  // opening quote
        v.kind = ScriptValue::Kind::String;
        while (!atEnd()) {
            const char c = peek();
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c == '\\') {
                const char e = peek(1);
                if (e != '"' && e != '\\') {
                    fail = Failure{"unknown escape in string: only \\\" and \\\\ are allowed"};
                    return false;
                }
                v.text.push_back(e);
                i_ += 2;
                continue;
            }
            v.text.push_back(c);
            ++i_;
        }
        fail = Failure{"unterminated string: missing closing '\"'"};
        return false;
    }

    // Reads a decimal literal: [+-] digits [. digits] [e [+-] digits] (digits on at least one side
    // of the point). Parsing is locale-independent.
    bool number(ScriptValue& v, std::optional<Failure>& fail) {
        // The sign is kept out of `body` because from_chars takes no leading '+'. The magnitude is
        // parsed and then negated.
        const size_t start = i_;
        bool negative = false;
        if (peek() == '+' || peek() == '-') {
            negative = peek() == '-';
            ++i_;
        }
        const size_t body = i_;
        size_t intDigits = 0, fracDigits = 0;
        while (isDigit(peek())) {
            ++i_;
            ++intDigits;
        }
        bool integer = true;
        if (peek() == '.') {
            integer = false;
            ++i_;
            while (isDigit(peek())) {
                ++i_;
                ++fracDigits;
            }
        }
        // Digits on either side of the point are enough: "5.", ".5" and "5" pass, while "." or "+"
        // alone fail here.
        bool ok = intDigits + fracDigits > 0;
        // An exponent makes the value non-integer even when it is whole, so 1e3 is refused where
        // an integer is required.
        if (ok && (peek() == 'e' || peek() == 'E')) {
            integer = false;
            ++i_;
            if (peek() == '+' || peek() == '-') ++i_;
            size_t expDigits = 0;
            while (isDigit(peek())) {
                ++i_;
                ++expDigits;
            }
            ok = expDigits > 0;
        }
        // The literal ends at space, a comment, the end, or a point's ',' / ']'.
        const bool ends = atEnd() || isSpace(peek()) || atComment() || peek() == ',' || peek() == ']';
        // The scan skips to the next space, ',' or ']', so the message shows the whole bad
        // literal: 1.2.3 reports malformed number '1.2.3'.
        if (!ok || !ends) {
            while (!atEnd() && !isSpace(peek()) && peek() != ',' && peek() != ']') ++i_;
            fail = Failure{"malformed number " + quoted(s_.substr(start, i_ - start))};
            return false;
        }
        const std::string_view digits = s_.substr(body, i_ - body);
        double d = 0.0;
        const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), d);
        // A literal such as 1e999 fails here, either through from_chars reporting it out of range
        // or through the finiteness check.
        if (r.ec != std::errc() || r.ptr != digits.data() + digits.size() || !std::isfinite(d)) {
            fail = Failure{"number out of range " + quoted(s_.substr(start, i_ - start))};
            return false;
        }
        v.kind = ScriptValue::Kind::Number;
        // `text` keeps the literal as written, sign included, so messages echo what the user
        // typed.
        v.text = std::string(s_.substr(start, i_ - start));
        v.number = negative ? -d : d;
        // isInteger needs no point, no exponent and a value inside int range. For example,
        // 3000000000 is a number but not an integer.
        v.isInteger = integer && v.number >= INT_MIN && v.number <= INT_MAX;
        return true;
    }

    // Reads 2 or 3 comma-separated numbers, with spaces allowed around components and commas. The
    // check at the loop top fires when a fourth component follows a comma, as in [1,2,3,4].
    bool point(ScriptValue& v, std::optional<Failure>& fail) {
        const size_t start = i_;
        ++i_;  // '['
        v.kind = ScriptValue::Kind::Point;
        v.dimensions = 0;
        while (true) {
            skipSpace();
            if (v.dimensions == 3) {
                fail = Failure{"a point has 2 or 3 components"};
                return false;
            }
            ScriptValue c;
            // Only numbers can be components, so a nested point or a string is refused before
            // number() is tried.
            if (!(isDigit(peek()) || peek() == '+' || peek() == '-' || peek() == '.')) {
                fail = Failure{"expected a number in point " + quoted(rest(start))};
                return false;
            }
            if (!number(c, fail)) return false;
            v.point[static_cast<size_t>(v.dimensions++)] = c.number;
            skipSpace();
            if (peek() == ',') {
                ++i_;
                continue;
            }
            if (peek() == ']') {
                ++i_;
                break;
            }
            fail = Failure{"expected ',' or ']' in point " + quoted(rest(start))};
            return false;
        }
        // [5] ends after one component and fails here. [] fails earlier, since ']' cannot start a
        // number.
        if (v.dimensions < 2) {
            fail = Failure{"a point has 2 or 3 components"};
            return false;
        }
        return true;
    }

    // Gives the point's text for a message: from '[' through the first ']', or up to a comment or
    // the end of the line when no ']' follows.
    std::string_view rest(size_t start) const {
        size_t e = start;
        while (e < s_.size() && s_[e] != ']' && !(s_[e] == '-' && e + 1 < s_.size() && s_[e + 1] == '-')) ++e;
        if (e < s_.size() && s_[e] == ']') ++e;
        return s_.substr(start, e - start);
    }

    std::string_view s_;
    size_t i_ = 0;
};

// Kind names with their article, used in "got ..." messages. The final return covers a value
// outside the enum.
const char* kindName(ScriptValue::Kind k) {
    switch (k) {
        case ScriptValue::Kind::String:
            return "a string";
        case ScriptValue::Kind::Number:
            return "a number";
        case ScriptValue::Kind::Bool:
            return "true/false";
        case ScriptValue::Kind::Point:
            return "a point";
    }
    return "a value";
}

// Names a token for messages. Strings show their unescaped text in double quotes, and numbers show
// their literal.
std::string describe(const Token& t) {
    switch (t.kind) {
        case Token::Kind::Word:
            return "word " + quoted(t.word);
        case Token::Kind::Option:
            return "option " + quoted(t.word + ":");
        case Token::Kind::Value:
            switch (t.value.kind) {
                case ScriptValue::Kind::String:
                    return "string \"" + t.value.text + "\"";
                case ScriptValue::Kind::Number:
                    return "number " + t.value.text;
                case ScriptValue::Kind::Bool:
                    return t.value.boolean ? "value true" : "value false";
                case ScriptValue::Kind::Point:
                    return "point";
            }
    }
    return "token";
}

// Checks the options of a line against the allowed names and for duplicates.
std::optional<Failure> checkOptions(const std::string& command, const std::vector<Token>& tokens,
                                    std::initializer_list<std::string_view> allowed) {
    // Reports the first option not in `allowed`, listing the allowed names, or else the first
    // repeated name. Non-option tokens are skipped and left to the caller. A linear scan of `seen`
    // is enough for the few options a line has.
    std::vector<std::string> seen;
    for (const Token& t : tokens) {
        if (t.kind != Token::Kind::Option) continue;
        bool known = false;
        for (std::string_view a : allowed) known = known || a == t.word;
        if (!known) {
            std::string list;
            for (std::string_view a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
            return Failure{command + " has no option " + quoted(t.word) + " (options: " + list + ")"};
        }
        for (const std::string& s : seen) {
            if (s == t.word) return Failure{"option " + quoted(t.word) + " given twice"};
        }
        seen.push_back(t.word);
    }
    return std::nullopt;
}

// A size option: a finite number, positive also after rounding to float.
std::optional<Failure> sizeOption(const Token& t, double& out) {
    const ScriptValue& v = t.value;
    if (v.kind != ScriptValue::Kind::Number) return Failure{t.word + " must be a number, got " + kindName(v.kind)};
    // The float test catches values that are positive as doubles but round to zero as floats, such
    // as 1e-50. The upper bound keeps the value finite as a float.
    const float f = static_cast<float>(v.number);
    if (!(v.number > 0.0) || !(f > 0.0f) || v.number > FLT_MAX)
        return Failure{t.word + " must be a positive finite size, got " + v.text};
    out = v.number;
    return std::nullopt;
}

std::optional<Failure> intOption(const Token& t, int lo, int hi, int& out) {
    const ScriptValue& v = t.value;
    // For a number the message shows the literal, so segments:2.5 reports got 2.5. For other kinds
    // it shows the kind name.
    if (v.kind != ScriptValue::Kind::Number || !v.isInteger || v.number < lo || v.number > hi) {
        return Failure{t.word + " must be an integer from " + std::to_string(lo) + " to " + std::to_string(hi) +
                       ", got " + (v.kind == ScriptValue::Kind::Number ? v.text : std::string(kindName(v.kind)))};
    }
    out = static_cast<int>(v.number);
    return std::nullopt;
}

std::optional<Failure> point3Option(const Token& t, std::array<double, 3>& out) {
    const ScriptValue& v = t.value;
    // Each component must stay finite when narrowed to float.
    if (v.kind != ScriptValue::Kind::Point || v.dimensions != 3) return Failure{t.word + " must be a point [x,y,z]"};
    for (double c : v.point) {
        if (std::fabs(c) > FLT_MAX) return Failure{t.word + " has a component out of range"};
    }
    out = v.point;
    return std::nullopt;
}

// Window points are 2-D. Components are bounded by kMaxPixelCoordinate and then rounded half away
// from zero by lround, so [10.5,-2.5] becomes (11,-3).
std::optional<Failure> screenPoint(const ScriptValue& v, const std::string& what, ScreenPoint& out) {
    if (v.kind != ScriptValue::Kind::Point || v.dimensions != 2) return Failure{what + " must be a window point [x,y]"};
    for (int k = 0; k < 2; ++k) {
        if (std::fabs(v.point[static_cast<size_t>(k)]) > kMaxPixelCoordinate)
            return Failure{what + " is outside the range of window pixels"};
    }
    out.x = static_cast<int>(std::lround(v.point[0]));
    out.y = static_cast<int>(std::lround(v.point[1]));
    return std::nullopt;
}

// A modifier must be written bare. `shift()` stays an ordinary word and is then refused by the
// command.
bool isModifier(const Token& t) {
    return t.kind == Token::Kind::Word && !t.parens && (t.word == "shift" || t.word == "ctrl" || t.word == "alt");
}

// Anything other than shift or ctrl maps to alt, which holds only because callers first pass
// isModifier.
int modifierBit(const std::string& w) {
    if (w == "shift") return kModShift;
    if (w == "ctrl") return kModCtrl;
    return kModAlt;
}

// Builds one non-call command from its name and argument tokens. Each handler fills `c` and
// returns a Failure on the first bad token.
class CommandBuilder {
public:
    CommandBuilder(const std::string& name, std::vector<Token> args) : name_(name), args_(std::move(args)) {}

    // An unknown name falls through to a Failure that names it.
    std::optional<Failure> build(Command& c) {
        if (name_ == "load") return path(c, CommandKind::Load);
        if (name_ == "save") return path(c, CommandKind::Save);
        if (name_ == "render") return render(c);
        if (name_ == "create") return create(c);
        if (name_ == "select") return names(c, CommandKind::Select);
        if (name_ == "delete") return names(c, CommandKind::Delete);
        if (name_ == "clearSelection") return bare(c, CommandKind::ClearSelection);
        if (name_ == "frame") return bare(c, CommandKind::Frame);
        if (name_ == "exitMode") return bare(c, CommandKind::ExitMode);
        if (name_ == "undo") return bare(c, CommandKind::Undo);
        if (name_ == "redo") return bare(c, CommandKind::Redo);
        if (name_ == "print") return bare(c, CommandKind::Print);
        if (name_ == "viewport") return viewport(c);
        if (name_ == "press") return mouse(c, CommandKind::Press);
        if (name_ == "drag") return mouse(c, CommandKind::Drag);
        if (name_ == "release") return mouse(c, CommandKind::Release);
        if (name_ == "move") return mouse(c, CommandKind::Move);
        if (name_ == "stroke") return stroke(c);
        return Failure{"unknown command " + quoted(name_)};
    }

private:
    std::optional<Failure> unexpected(const Token& t) const { return Failure{name_ + ": unexpected " + describe(t)}; }

    // Commands without arguments refuse even a trailing option or value.
    std::optional<Failure> bare(Command& c, CommandKind k) {
        if (!args_.empty()) return Failure{name_ + " takes no arguments, got " + describe(args_.front())};
        c.kind = k;
        return std::nullopt;
    }

    // Takes exactly one quoted, non-empty path. A NUL inside is refused before the path reaches
    // any file function.
    std::optional<Failure> path(Command& c, CommandKind k) {
        if (args_.size() != 1 || args_[0].kind != Token::Kind::Value ||
            args_[0].value.kind != ScriptValue::Kind::String) {
            return Failure{name_ + " takes one quoted path, as in " + name_ + " \"file.ply\""};
        }
        if (args_[0].value.text.empty()) return Failure{name_ + ": the path is empty"};
        if (args_[0].value.text.find('\0') != std::string::npos) return Failure{name_ + ": the path contains a NUL"};
        c.kind = k;
        c.path = args_[0].value.text;
        return std::nullopt;
    }

    // The extension test ignores case, so "shot.PNG" passes. The size and '/' tests also refuse a
    // bare ".png" or "out/.png", where nothing precedes the extension.
    std::optional<Failure> render(Command& c) {
        if (auto f = path(c, CommandKind::Render)) return f;
        const std::string& p = c.path;
        std::string ext = p.size() >= 4 ? p.substr(p.size() - 4) : p;
        for (char& ch : ext) ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
        if (ext != ".png" || p.size() <= 4 || p[p.size() - 5] == '/')
            return Failure{"render writes PNG pictures: the path must end in .png, got \"" + p + "\""};
        return std::nullopt;
    }

    // Names keep their given order and may repeat. Selection keeps that order, and deleteByNames
    // drops duplicates before deleting.
    std::optional<Failure> names(Command& c, CommandKind k) {
        if (args_.empty()) return Failure{name_ + " takes one or more quoted node names"};
        for (const Token& t : args_) {
            if (t.kind != Token::Kind::Value || t.value.kind != ScriptValue::Kind::String)
                return Failure{name_ + " takes quoted node names, got " + describe(t)};
            c.names.push_back(t.value.text);
        }
        c.kind = k;
        return std::nullopt;
    }

    // The primitive word picks a default node name. Option names are checked against that
    // primitive's list before any value, so an unknown or repeated option is reported first. Here
    // segments accept any positive int; createPrimitive clamps them later.
    std::optional<Failure> create(Command& c) {
        if (args_.empty() || args_[0].kind != Token::Kind::Word || args_[0].parens)
            return Failure{"create needs a primitive: plane, box or sphere"};
        CreateArgs& a = c.create;
        const std::string& prim = args_[0].word;
        if (prim == "plane") {
            a.primitive = PrimitiveKind::Plane;
            a.name = "Plane";
        } else if (prim == "box") {
            a.primitive = PrimitiveKind::Box;
            a.name = "Box";
        } else if (prim == "sphere") {
            a.primitive = PrimitiveKind::Sphere;
            a.name = "Sphere";
        } else {
            return Failure{"create: unknown primitive " + quoted(prim) + " (plane, box or sphere)"};
        }
        const std::vector<Token> rest(args_.begin() + 1, args_.end());
        std::optional<Failure> f;
        switch (a.primitive) {
            case PrimitiveKind::Plane:
                f = checkOptions("create plane", rest, {"name", "width", "length", "segments", "offset"});
                break;
            case PrimitiveKind::Box:
                f = checkOptions("create box", rest, {"name", "width", "length", "height", "segments", "offset"});
                break;
            case PrimitiveKind::Sphere:
                f = checkOptions("create sphere", rest, {"name", "radius", "segments", "offset"});
                break;
        }
        if (f) return f;
        for (const Token& t : rest) {
            // After checkOptions, only non-option tokens can fail here, such as a stray value
            // after the primitive.
            if (t.kind != Token::Kind::Option) return unexpected(t);
            if (t.word == "name") {
                if (t.value.kind != ScriptValue::Kind::String || t.value.text.empty())
                    return Failure{"name must be a non-empty quoted string"};
                a.name = t.value.text;
            } else if (t.word == "width") {
                f = sizeOption(t, a.width);
            } else if (t.word == "length") {
                f = sizeOption(t, a.length);
            } else if (t.word == "height") {
                f = sizeOption(t, a.height);
            } else if (t.word == "radius") {
                f = sizeOption(t, a.radius);
            } else if (t.word == "segments") {
                f = intOption(t, 1, INT_MAX, a.segments);
            } else if (t.word == "offset") {
                f = point3Option(t, a.offset);
            }
            if (f) return f;
        }
        c.kind = CommandKind::Create;
        return std::nullopt;
    }

    // Each option given sets its has* flag along with its value.
    std::optional<Failure> viewport(Command& c) {
        if (args_.empty())
            return Failure{"viewport needs at least one option: width, height, eye, target, up, fov or ortho"};
        if (auto f = checkOptions("viewport", args_, {"width", "height", "eye", "target", "up", "fov", "ortho"}))
            return f;
        ViewportArgs& v = c.viewport;
        for (const Token& t : args_) {
            if (t.kind != Token::Kind::Option) return unexpected(t);
            std::optional<Failure> f;
            if (t.word == "width") {
                v.hasWidth = true;
                f = intOption(t, 1, kMaxViewportSide, v.width);
            } else if (t.word == "height") {
                v.hasHeight = true;
                f = intOption(t, 1, kMaxViewportSide, v.height);
            } else if (t.word == "eye") {
                v.hasEye = true;
                f = point3Option(t, v.eye);
            } else if (t.word == "target") {
                v.hasTarget = true;
                f = point3Option(t, v.target);
            } else if (t.word == "up") {
                v.hasUp = true;
                f = point3Option(t, v.up);
                // A zero up vector gives no direction and is refused.
                if (!f && v.up[0] == 0.0 && v.up[1] == 0.0 && v.up[2] == 0.0) f = Failure{"up must not be [0,0,0]"};
            } else if (t.word == "fov") {
                v.hasFov = true;
                // Both bounds are exclusive, and a value that is not a number fails the kind test
                // first.
                if (t.value.kind != ScriptValue::Kind::Number || !(t.value.number > 0.0) || !(t.value.number < 180.0))
                    f = Failure{"fov must be a number of degrees between 0 and 180 (exclusive)"};
                v.fov = t.value.number;
            } else if (t.word == "ortho") {
                v.hasOrtho = true;
                f = sizeOption(t, v.ortho);
            }
            if (f) return f;
        }
        // This exclusion is checked after all values, so a bad value in either option is reported
        // before it.
        if (v.hasFov && v.hasOrtho)
            return Failure{"viewport: fov (perspective) and ortho (orthographic) exclude each other"};
        c.kind = CommandKind::Viewport;
        return std::nullopt;
    }

    // Collects modifier words anywhere on the line and returns the other tokens.
    std::vector<Token> takeModifiers(Command& c) {
        // Modifiers may appear anywhere and may repeat. Their bits are OR-ed, so `shift shift`
        // equals `shift`. The kept tokens are moved out of args_, so this runs at most once per
        // builder.
        std::vector<Token> rest;
        for (Token& t : args_) {
            if (isModifier(t))
                c.modifiers |= modifierBit(t.word);
            else
                rest.push_back(std::move(t));
        }
        return rest;
    }

    // Exactly one value token must remain after the modifiers. screenPoint then requires it to be
    // a 2-D point, as in press shift [120,80].
    std::optional<Failure> mouse(Command& c, CommandKind k) {
        const std::vector<Token> rest = takeModifiers(c);
        if (rest.size() != 1 || rest[0].kind != Token::Kind::Value)
            return Failure{name_ + " takes one window point [x,y] and modifier words (shift, ctrl, alt)" +
                           (rest.size() > 1 ? ", got an extra " + describe(rest[1]) : std::string())};
        ScreenPoint p;
        if (auto f = screenPoint(rest[0].value, name_ + "'s point", p)) return f;
        c.points.push_back(p);
        c.kind = k;
        return std::nullopt;
    }

    // Takes one of two forms: a list of points, each a drag position, or a straight line given by
    // from:, to: and steps:. Mixing the forms, or any bare word other than a modifier, is refused.
    std::optional<Failure> stroke(Command& c) {
        const std::vector<Token> rest = takeModifiers(c);
        bool anyOption = false, anyPoint = false;
        for (const Token& t : rest) {
            if (t.kind == Token::Kind::Option)
                anyOption = true;
            else if (t.kind == Token::Kind::Value)
                anyPoint = true;
            else
                return unexpected(t);
        }
        if (anyOption && anyPoint)
            return Failure{"stroke takes either a list of points or from:, to: and steps:, not both"};
        if (!anyOption) {
            if (rest.empty()) return Failure{"stroke needs points [x,y] ... or from:[x,y] to:[x,y] steps:N"};
            int n = 0;
            for (const Token& t : rest) {
                ScreenPoint p;
                if (auto f = screenPoint(t.value, "stroke point " + std::to_string(++n), p)) return f;
                c.points.push_back(p);
            }
            c.kind = CommandKind::Stroke;
            return std::nullopt;
        }
        if (auto f = checkOptions("stroke", rest, {"from", "to", "steps"})) return f;
        const Token* from = nullptr;
        const Token* to = nullptr;
        const Token* steps = nullptr;
        // checkOptions has already ensured that no other names are present and each name appears
        // at most once.
        for (const Token& t : rest) {
            if (t.word == "from") from = &t;
            if (t.word == "to") to = &t;
            if (t.word == "steps") steps = &t;
        }
        if (!from || !to || !steps) return Failure{"a straight stroke needs all of from:[x,y] to:[x,y] steps:N"};
        int n = 0;
        if (auto f = intOption(*steps, 1, kMaxStrokeSteps, n)) return f;
        ScreenPoint a, b;
        if (auto f = screenPoint(from->value, "from", a)) return f;
        if (auto f = screenPoint(to->value, "to", b)) return f;
        // Drag i lands at from + (to - from) * i / n, in the literal's precision, rounded to a pixel.
        const double fx = from->value.point[0], fy = from->value.point[1];
        const double tx = to->value.point[0], ty = to->value.point[1];
        c.points.reserve(static_cast<size_t>(n) + 1);
        c.points.push_back(a);
        for (int i = 1; i <= n; ++i) {
            const double s = static_cast<double>(i) / static_cast<double>(n);
            c.points.push_back(ScreenPoint{static_cast<int>(std::lround(fx + (tx - fx) * s)),
                                           static_cast<int>(std::lround(fy + (ty - fy) * s))});
        }
        // The last point is set to the rounded `to`, so it matches that point exactly whatever
        // floating-point error the final step leaves.
        c.points.back() = b;
        c.kind = CommandKind::Stroke;
        return std::nullopt;
    }

    std::string name_;
    std::vector<Token> args_;
};

// Splits the head at its first dot, so "Mesh.smooth" gives interface "Mesh" and function "smooth".
// Heads such as "a.b.c", "a." and "a.1x" are malformed. Arguments are positional values only.
std::optional<Failure> buildCall(const Token& head, std::vector<Token> args, Command& c) {
    const std::string& w = head.word;
    const size_t dot = w.find('.');
    const std::string iface = w.substr(0, dot);
    const std::string fn = w.substr(dot + 1);
    if (iface.empty() || fn.empty() || fn.find('.') != std::string::npos || !isIdentStart(fn[0]))
        return Failure{"malformed function call " + quoted(w) + ": write INTERFACE.FUNCTION"};
    // `f()` is the no-argument form; parentheses together with arguments are refused.
    if (head.parens && !args.empty()) return Failure{w + "() takes no arguments; write " + w + " ARG ... to pass them"};
    c.kind = CommandKind::Call;
    c.call.interfaceName = iface;
    c.call.functionName = fn;
    int n = 0;
    for (Token& t : args) {
        ++n;
        if (t.kind == Token::Kind::Option)
            return Failure{"argument " + std::to_string(n) + " of " + w + ": arguments are positional, " +
                           quoted(t.word + ":") + " is not allowed"};
        if (t.kind == Token::Kind::Word)
            return Failure{"argument " + std::to_string(n) + " of " + w + ": unexpected word " + quoted(t.word) +
                           " (strings take double quotes)"};
        // Values are moved into the command in order, and true and false arrive here as Bool
        // values.
        c.call.args.push_back(std::move(t.value));
    }
    return std::nullopt;
}

}  // namespace

// A line is parsed whole before anything runs, in two steps: the lexer turns it into tokens (so
// that a bad number or an unclosed quote is reported with its column, whatever the command), then
// the command's builder checks the words it takes. A dotted head is a function call, resolved
// against the published interfaces only when it runs: the parser knows no plug-in.
ParseResult parseScriptLine(std::string_view line) {
    // A blank or comment-only line produces no tokens and returns ok with a default Command.
    ParseResult r;
    // A line long enough to exhaust memory is one bad line, not the end of the program.
    try {
        std::optional<Failure> fail;
        std::vector<Token> tokens = Lexer(line).run(fail);
        if (!fail && !tokens.empty()) {
            const Token& head = tokens.front();
            // A line that starts with a value or an option, such as a quoted string, is refused.
            if (head.kind != Token::Kind::Word) {
                fail = Failure{"a line starts with a command, got " + describe(head)};
            } else {
                std::vector<Token> args(std::make_move_iterator(tokens.begin() + 1),
                                        std::make_move_iterator(tokens.end()));
                // A dot anywhere in the head makes the line a call, even when the head was written
                // with parentheses.
                if (head.word.find('.') != std::string::npos) {
                    fail = buildCall(head, std::move(args), r.command);
                } else if (head.parens) {
                    fail = Failure{"unknown command " + quoted(head.word + "()") +
                                   " (functions are called as INTERFACE.FUNCTION)"};
                } else {
                    fail = CommandBuilder(head.word, std::move(args)).build(r.command);
                }
            }
        }
        // On a failure the command is reset, so fields filled before the fault never reach the
        // caller.
        if (fail) {
            r.command = Command{};
            r.error = fail->message;
            return r;
        }
        r.ok = true;
    } catch (const std::bad_alloc&) {
        // The result is rebuilt from scratch, because the allocation may have failed partway
        // through filling it.
        r = ParseResult{};
        r.error = "out of memory while reading the line";
    }
    return r;
}

}  // namespace velmora::host
