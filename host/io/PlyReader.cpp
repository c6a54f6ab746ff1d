// PLY reader: ascii, binary_little_endian and binary_big_endian. The header is read first and
// checked whole; then each element is decoded in order, the ones and properties not used skipped
// by their declared types.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "MeshIO.h"
#include "MeshIOInternal.h"

namespace velmora::io {
namespace {

using detail::kMaxCount;
using detail::parseNumber;
using detail::quoted;

// Accepts both the classic type names and the sized ones. Any other name gives None, which the
// header parser reports as an unknown type.
PlyType typeFromName(std::string_view s) {
    if (s == "char" || s == "int8") return PlyType::Int8;
    if (s == "uchar" || s == "uint8") return PlyType::UInt8;
    if (s == "short" || s == "int16") return PlyType::Int16;
    if (s == "ushort" || s == "uint16") return PlyType::UInt16;
    if (s == "int" || s == "int32") return PlyType::Int32;
    if (s == "uint" || s == "uint32") return PlyType::UInt32;
    if (s == "float" || s == "float32") return PlyType::Float32;
    if (s == "double" || s == "float64") return PlyType::Float64;
    return PlyType::None;
}

std::size_t typeSize(PlyType t) { return detail::plyTypeSize(t); }

// None counts as neither an integer nor a real type.
bool isInteger(PlyType t) { return t != PlyType::Float32 && t != PlyType::Float64 && t != PlyType::None; }
bool isReal(PlyType t) { return t == PlyType::Float32 || t == PlyType::Float64; }

// A property of one element. `line` is its header line, used in error messages.
struct Property {
    std::string name;
    PlyType type = PlyType::None;       // the scalar's type, or the list items' type
    PlyType countType = PlyType::None;  // a list's count type; None for a scalar
    std::size_t line = 0;
    bool isList() const { return countType != PlyType::None; }
};

// count has already been limited to kMaxCount by parseHeader. props keep the header's order, which
// is the order their values appear in each instance.
struct Element {
    std::string name;
    std::uint64_t count = 0;
    std::vector<Property> props;
    std::size_t line = 0;
};

enum class Format { Ascii, BinaryLittle, BinaryBig };

// bodyOffset is the byte offset just past the newline of end_header, where the body starts. It
// equals the data size if end_header has no newline.
struct Header {
    Format format = Format::Ascii;
    std::vector<Element> elements;
    std::size_t bodyOffset = 0;
    std::size_t lines = 0;  // header lines, so that ascii body lines number on from it
};

// Unlike the OBJ tokenizer, '#' is an ordinary character here.
void splitTokens(std::string_view line, std::vector<std::string_view>& out) {
    out.clear();
    std::size_t i = 0;
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
    };
    while (i < line.size()) {
        while (i < line.size() && space(line[i])) ++i;
        if (i >= line.size()) break;
        const std::size_t start = i;
        while (i < line.size() && !space(line[i])) ++i;
        out.push_back(line.substr(start, i - start));
    }
}

// A per-thread counter. parseHeader resets it and hands it to both NameSets;
// lastPlyHeaderComparisons reads it back.
thread_local std::uint64_t tlHeaderComparisons = 0;

bool parseHeader(std::string_view data, const std::string& name, Header& h, std::string& error) {
    std::vector<std::string_view> tok;
    // Duplicate names are found through hash sets: a header of many elements or properties must
    // not cost a comparison of every pair.
    tlHeaderComparisons = 0;
    detail::NameSet elementNames(tlHeaderComparisons);
    detail::NameSet propertyNames(tlHeaderComparisons);
    std::size_t pos = 0;
    std::size_t lineNo = 0;
    bool haveFormat = false;
    auto fail = [&](const std::string& what) {
        error = name + ":" + std::to_string(lineNo) + ": " + what;
        return false;
    };
    // A trailing '\r' is removed, so CRLF headers work. The first line must then be exactly "ply",
    // with no leading spaces.
    while (pos < data.size()) {
        std::size_t eol = data.find('\n', pos);
        const bool lastLine = eol == std::string_view::npos;
        if (lastLine) eol = data.size();
        std::string_view line = data.substr(pos, eol - pos);
        pos = lastLine ? data.size() : eol + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (lineNo == 1) {
            if (line != "ply") {
                return fail("not a PLY file (the first line must be 'ply')");
            }
            continue;
        }
        splitTokens(line, tok);
        if (tok.empty()) continue;
        const std::string_view key = tok[0];
        // Comment and obj_info lines are skipped wherever they appear in the header.
        if (key == "comment" || key == "obj_info") continue;
        if (key == "format") {
            if (haveFormat) return fail("second format line");
            if (tok.size() != 3) return fail("format line needs a format and a version");
            if (tok[1] == "ascii") {
                h.format = Format::Ascii;
            } else if (tok[1] == "binary_little_endian") {
                h.format = Format::BinaryLittle;
            } else if (tok[1] == "binary_big_endian") {
                h.format = Format::BinaryBig;
            } else {
                return fail("unknown format " + quoted(tok[1]));
            }
            // The version must be exactly the token "1.0".
            if (tok[2] != "1.0") return fail("unsupported version " + quoted(tok[2]) + " (1.0 expected)");
            haveFormat = true;
        } else if (key == "element") {
            if (!haveFormat) return fail("element before the format line");
            if (tok.size() != 3) return fail("element line needs a name and a count");
            std::uint64_t count = 0;
            // Signs are rejected before parsing, so "+5" and "-0" are malformed counts whatever
            // parseNumber would make of them.
            if (tok[2].empty() || tok[2][0] == '-' || tok[2][0] == '+' || !parseNumber(tok[2], count)) {
                return fail("malformed element count " + quoted(tok[2]));
            }
            if (count > kMaxCount) return fail("element count " + std::string(tok[2]) + " is too large");
            if (!elementNames.insert(tok[1])) return fail("element " + quoted(tok[1]) + " declared twice");
            // Property names only need to be unique within one element. Clearing the set at each
            // new element lets two elements both have, say, "x".
            propertyNames.clear();
            h.elements.push_back({std::string(tok[1]), count, {}, lineNo});
        } else if (key == "property") {
            if (h.elements.empty()) return fail("property before any element");
            Property p;
            p.line = lineNo;
            if (tok.size() >= 2 && tok[1] == "list") {
                if (tok.size() != 5) return fail("list property needs a count type, an item type and a name");
                p.countType = typeFromName(tok[2]);
                p.type = typeFromName(tok[3]);
                // A list's count must be an integer type; a float count type is refused here.
                if (p.countType == PlyType::None || !isInteger(p.countType)) {
                    return fail("list count type " + quoted(tok[2]) + " is not an integer type");
                }
                if (p.type == PlyType::None) return fail("unknown type " + quoted(tok[3]));
                p.name = std::string(tok[4]);
            } else {
                if (tok.size() != 3) return fail("property line needs a type and a name");
                p.type = typeFromName(tok[1]);
                if (p.type == PlyType::None) return fail("unknown type " + quoted(tok[1]));
                p.name = std::string(tok[2]);
            }
            Element& e = h.elements.back();
            if (!propertyNames.insert(p.name)) {
                return fail("property " + quoted(p.name) + " declared twice in element " + e.name);
            }
            e.props.push_back(std::move(p));
        } else if (key == "end_header") {
            if (tok.size() != 1) return fail("text after end_header");
            if (!haveFormat) return fail("no format line before end_header");
            // For a binary body the first value byte is exactly at pos, just after end_header's
            // newline.
            h.bodyOffset = pos;
            h.lines = lineNo;
            return true;
        } else {
            return fail("unknown header line " + quoted(key));
        }
    }
    // Reached when the data ends before an end_header line.
    return fail("header has no end_header line (truncated header)");
}

// Binary body: values read straight from the bytes in the file's byte order.
class BinaryCursor {
public:
    // Tells decodeBody that instances without properties take no bytes, so such elements can be
    // skipped.
    static constexpr bool kLineBased = false;
    // swap_ is true when the file's byte order differs from the host's, for example a
    // binary_big_endian file on a little-endian machine. name_ is held by reference, so the cursor
    // must not outlive the name string.
    BinaryCursor(std::string_view body, bool bigEndian, const std::string& name)
        : p_(body.data()),
          end_(body.data() + body.size()),
          swap_(bigEndian != (std::endian::native == std::endian::big)),
          name_(name) {}

    // A binary body has no line numbers, so messages name the element and the 0-based instance
    // index instead.
    std::string where(const std::string& element, std::uint64_t index) const {
        return name_ + ": " + element + " " + std::to_string(index) + ": ";
    }
    std::string whereEnd() const { return name_ + ": "; }
    // Whether `count` instances of at least their fixed size fit in what is left.
    bool fits(const Element& e) const {
        // Counts the smallest size of one instance: a scalar's size, or only a list's count, since
        // a list may be empty. For example, 1000 vertices of three floats need at least 12000
        // bytes.
        std::uint64_t minBytes = 0;
        for (const Property& p : e.props) minBytes += typeSize(p.isList() ? p.countType : p.type);
        return e.count * minBytes <= remaining();
    }
    // This checks a list's items against the bytes left before any item is read.
    bool listFits(std::uint64_t n, PlyType item) const { return n * typeSize(item) <= remaining(); }
    bool begin() { return true; }
    bool end(std::string&) { return true; }
    bool atEnd() const { return p_ == end_; }
    std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }

    // Reads one value; false when the data ends first. `error` is unused: binary values are
    // always well-formed.
    bool value(PlyType t, double& out, std::string&) {
        // b holds up to 8 bytes, the size of the largest type. memcpy copies the value out of the
        // body, so unaligned data is read without a cast.
        const std::size_t n = typeSize(t);
        if (remaining() < n) return false;
        unsigned char b[8];
        std::memcpy(b, p_, n);
        p_ += n;
        if (swap_) {
            // Reversing the n bytes converts the byte order. For one-byte types n/2 is 0, so
            // nothing moves.
            for (std::size_t i = 0; i < n / 2; ++i) std::swap(b[i], b[n - 1 - i]);
        }
        switch (t) {
            case PlyType::Int8: {
                std::int8_t v;
                std::memcpy(&v, b, 1);
                out = v;
                break;
            }
            case PlyType::UInt8: {
                out = b[0];
                break;
            }
            case PlyType::Int16: {
                std::int16_t v;
                std::memcpy(&v, b, 2);
                out = v;
                break;
            }
            case PlyType::UInt16: {
                std::uint16_t v;
                std::memcpy(&v, b, 2);
                out = v;
                break;
            }
            case PlyType::Int32: {
                std::int32_t v;
                std::memcpy(&v, b, 4);
                out = v;
                break;
            }
            case PlyType::UInt32: {
                std::uint32_t v;
                std::memcpy(&v, b, 4);
                out = v;
                break;
            }
            case PlyType::Float32: {
                float v;
                std::memcpy(&v, b, 4);
                out = v;
                break;
            }
            case PlyType::Float64: {
                double v;
                std::memcpy(&v, b, 8);
                out = v;
                break;
            }
            case PlyType::None:
                return false;
        }
        return true;
    }

private:
    const char* p_;
    const char* end_;
    bool swap_;
    const std::string& name_;
};

// ASCII body: one element instance per line, values separated by white space.
class AsciiCursor {
public:
    // Instances without properties still take a line each, so decodeBody must walk such elements
    // too.
    static constexpr bool kLineBased = true;
    // line_ starts at the header's last line number, and begin() increments it before each
    // instance. The first body line is therefore numbered one after end_header.
    AsciiCursor(std::string_view body, std::size_t firstLine, const std::string& name)
        : body_(body), line_(firstLine), name_(name) {}

    std::string where(const std::string& element, std::uint64_t index) const {
        return name_ + ":" + std::to_string(line_) + ": " + element + " " + std::to_string(index) + ": ";
    }
    std::string whereEnd() const { return name_ + ":" + std::to_string(line_) + ": "; }
    // Every instance takes a line, and every value at least one character and a separator.
    bool fits(const Element& e) const {
        // Assumes at least two characters per value (a digit and a separator) and at least one per
        // instance (its newline). The +1 allows for a last line without a newline. Example: 100
        // instances of one property need 200 <= remaining+1.
        std::uint64_t minBytes = 2 * e.props.size();
        if (minBytes == 0) minBytes = 1;
        return e.count * minBytes <= body_.size() - pos_ + 1;
    }
    // An ascii list must fit in the tokens left on the instance's own line.
    bool listFits(std::uint64_t n, PlyType) const { return n <= tok_.size() - next_; }

    // Takes the next line as the instance's values; false at the end of the data.
    bool begin() {
        // A blank line is still taken as an instance. It then fails at the first value for lack of
        // tokens.
        if (pos_ >= body_.size()) return false;
        std::size_t eol = body_.find('\n', pos_);
        if (eol == std::string_view::npos) eol = body_.size();
        splitTokens(body_.substr(pos_, eol - pos_), tok_);
        pos_ = eol + 1;
        ++line_;
        next_ = 0;
        return true;
    }
    bool end(std::string& error) {
        // Tokens left on the line after the last property are an error.
        if (next_ < tok_.size()) {
            error = "unexpected extra value " + quoted(tok_[next_]) + " at the end of the line";
            return false;
        }
        return true;
    }
    // Only white space may follow the last element.
    bool atEnd() {
        // Consumes every remaining line, so it should only be called once, after the last element.
        // Blank lines pass; any line with a token fails.
        while (pos_ < body_.size()) {
            begin();
            if (!tok_.empty()) return false;
        }
        return true;
    }

    // Reads one value; false with `error` empty when the line has no more values, or with
    // `error` set when the value is malformed or out of its type's range.
    bool value(PlyType t, double& out, std::string& error) {
        // Running out of tokens returns false without setting an error, which decodeBody reports
        // as truncated data.
        if (next_ >= tok_.size()) return false;
        const std::string_view s = tok_[next_++];
        detail::NumberResult r = detail::NumberResult::Ok;
        if (t == PlyType::Float32) {
            float f = 0.0f;
            r = detail::parseNumberResult(s, f);
            out = f;
        } else if (t == PlyType::Float64) {
            r = detail::parseNumberResult(s, out);
        } else {
            // Integer types are parsed as 64-bit and then range-checked against the declared type.
            // For example, "300" for uchar becomes OutOfRange.
            std::int64_t v = 0;
            r = detail::parseNumberResult(s, v);
            if (r == detail::NumberResult::Ok && !inRange(t, v)) r = detail::NumberResult::OutOfRange;
            out = static_cast<double>(v);
        }
        if (r != detail::NumberResult::Ok) error = detail::numberProblem(r, quoted(s), detail::plyTypeName(t));
        return r == detail::NumberResult::Ok;
    }

private:
    static bool inRange(PlyType t, std::int64_t v) {
        switch (t) {
            case PlyType::Int8:
                return v >= INT8_MIN && v <= INT8_MAX;
            case PlyType::UInt8:
                return v >= 0 && v <= UINT8_MAX;
            case PlyType::Int16:
                return v >= INT16_MIN && v <= INT16_MAX;
            case PlyType::UInt16:
                return v >= 0 && v <= UINT16_MAX;
            case PlyType::Int32:
                return v >= INT32_MIN && v <= INT32_MAX;
            case PlyType::UInt32:
                return v >= 0 && v <= UINT32_MAX;
            // Reached only for real types, which value() never passes here.
            default:
                return false;
        }
    }

    std::string_view body_;
    std::size_t pos_ = 0;
    std::size_t line_;
    const std::string& name_;
    std::vector<std::string_view> tok_;
    std::size_t next_ = 0;
};

// What the vertex element's properties are used for.
enum class Role : std::uint8_t { Skip, X, Y, Z, Red, Green, Blue, Mask };

// verts holds one point per vertex instance. colours is filled only when hasColours is set, and
// then runs parallel to verts.
struct Decoded {
    std::vector<Point3> verts;
    std::vector<Point3> colours;
    std::vector<Face> faces;
    bool hasColours = false;
    MeshExtras extras;
    std::size_t clampedMasks = 0;  // mask values outside [0, 1], clamped
    // firstClamped is the 0-based index of the first vertex whose mask was clamped, and
    // firstClampedValue is its value before clamping.
    std::uint64_t firstClamped = 0;
    double firstClampedValue = 0.0;
    std::vector<std::string> dropped;  // elements and properties not kept, for one notice
};

// The index list of a face or strip element (checked by checkIndexList), or null.
const Property* indexList(const Element& e) {
    // Returns the first match. The name vertex_index is accepted only in an element named face;
    // vertex_indices is accepted in any element.
    for (const Property& p : e.props) {
        if (p.name == "vertex_indices" || (e.name == "face" && p.name == "vertex_index")) return &p;
    }
    return nullptr;
}

bool checkIndexList(const Element& e, const std::string& name, std::string& error) {
    const Property* p = indexList(e);
    if (p == nullptr) {
        error = name + ":" + std::to_string(e.line) + ": element " + e.name + " has no list property vertex_indices";
        return false;
    }
    // The index list must be a list of integers. Any other property type is refused before the
    // body is read.
    if (!p->isList() || !isInteger(p->type)) {
        error = name + ":" + std::to_string(p->line) + ": property " + p->name + " of element " + e.name +
                (p->isList() ? " must hold integers" : " must be a list");
        return false;
    }
    return true;
}

// Decodes the elements in header order through a cursor. Both cursors offer fits, listFits, begin,
// end, atEnd, value, where and whereEnd. Face indices are checked against vertexCount, the count
// declared in the header, so faces are checked even when they come before the vertices.
template <typename Cursor>
bool decodeBody(Cursor& cur, const Header& h, const std::string& name, std::uint64_t vertexCount, Decoded& out,
                std::string& error) {
    std::string what;
    double v = 0.0;
    std::vector<Role> roles;

    for (const Element& e : h.elements) {
        const bool isVertex = e.name == "vertex";
        const bool isFace = e.name == "face";
        const bool isStrip = e.name == "tristrips";
        const Property* list = isFace || isStrip ? indexList(e) : nullptr;
        // This check comes before the reserve calls below, so a declared count larger than the
        // data cannot cause a large allocation.
        if (!cur.fits(e)) {
            error = name + ":" + std::to_string(e.line) + ": element " + e.name + " declares " +
                    std::to_string(e.count) + " entries, more than the rest of the file can hold (truncated data)";
            return false;
        }
        // Instances without properties take no bytes; in ascii each still takes its line.
        if (e.props.empty() && !Cursor::kLineBased) continue;
        roles.assign(e.props.size(), Role::Skip);
        bool colourMask = false;
        if (isVertex) {
            out.verts.reserve(e.count);
            bool fileHasMask = false;
            // fileHasMask is true only when a scalar "mask" property exists. Then red, green and
            // blue get no role, are kept as plain vertex properties, and the colours are built
            // from the mask instead.
            for (const Property& p : e.props) fileHasMask = fileHasMask || (p.name == "mask" && !p.isList());
            for (std::size_t i = 0; i < e.props.size(); ++i) {
                const std::string& n = e.props[i].name;
                if (e.props[i].isList()) continue;
                if (n == "x") roles[i] = Role::X;
                if (n == "y") roles[i] = Role::Y;
                if (n == "z") roles[i] = Role::Z;
                // With a mask in the file, the colours are colours: kept and written back as they are.
                if (n == "red" && !fileHasMask) roles[i] = Role::Red;
                if (n == "green" && !fileHasMask) roles[i] = Role::Green;
                if (n == "blue" && !fileHasMask) roles[i] = Role::Blue;
                if (n == "mask") roles[i] = Role::Mask;
            }
            // colourMask is set by any colour or mask role. checkVertexElement has already made
            // sure that red, green and blue come together or not at all.
            for (const Role r : roles) {
                if (r >= Role::Red) colourMask = true;
            }
            out.hasColours = colourMask;
            if (colourMask) out.colours.reserve(e.count);
        } else if (isFace) {
            out.faces.reserve(out.faces.size() + e.count);
        }
        // Where each property's values go when the writer does not produce it itself: an index
        // into the extras of the vertex or face element, or -1 (used by the reader, or dropped).
        std::vector<int> keep(e.props.size(), -1);
        std::vector<MeshExtras::PlyProperty>* kept =
            isVertex ? &out.extras.vertexProps : (isFace ? &out.extras.faceProps : nullptr);
        // Elements other than vertex, face and tristrips are named as dropped, once each; elements
        // with no instances are not mentioned.
        if (kept == nullptr && !isStrip && e.count > 0) out.dropped.push_back("element " + e.name);
        for (std::size_t i = 0; i < e.props.size(); ++i) {
            const Property& p = e.props[i];
            // For a vertex, a property is used when it has a role; for a face or strip, only the
            // index list is used. Used properties are not stored as extras.
            const bool used = isVertex ? roles[i] != Role::Skip : &p == list;
            if (used) continue;
            // A second index list would clash with the one the writer produces.
            const bool clashes = isFace && (p.name == "vertex_indices" || p.name == "vertex_index");
            if (kept == nullptr || clashes) {
                // Properties of an element already listed as dropped are not listed again.
                if (isStrip || clashes) out.dropped.push_back("property " + p.name + " of element " + e.name);
                continue;
            }
            // keep[i] is this property's position in the kept vector.
            keep[i] = static_cast<int>(kept->size());
            MeshExtras::PlyProperty xp;
            xp.name = p.name;
            xp.type = p.type;
            xp.countType = p.countType;
            if (p.isList()) {
                // For a list property, values of instance j run from offsets[j] to offsets[j+1].
                // For example, lists of 3 and 4 items give offsets {0, 3, 7}.
                xp.offsets.reserve(e.count + 1);
                xp.offsets.push_back(0);
            } else {
                xp.values.reserve(e.count);
            }
            kept->push_back(std::move(xp));
        }
        if (isVertex) {
            // normalProp holds the positions of nx, ny and nz in vertexProps; only kept real
            // scalars qualify. A partial set is reset to -1 on all three, so normals are recorded
            // only with all three components.
            int* normal = out.extras.normalProp;
            for (std::size_t i = 0; i < e.props.size(); ++i) {
                const Property& p = e.props[i];
                if (keep[i] < 0 || p.isList() || !isReal(p.type)) continue;
                if (p.name == "nx") normal[0] = keep[i];
                if (p.name == "ny") normal[1] = keep[i];
                if (p.name == "nz") normal[2] = keep[i];
            }
            if (normal[0] < 0 || normal[1] < 0 || normal[2] < 0) normal[0] = normal[1] = normal[2] = -1;
        }

        // Whether the colour components are bytes (scaled by 1/255) or reals (taken as they are).
        std::uint8_t byteColour[3] = {0, 0, 0};
        for (std::size_t i = 0; i < roles.size(); ++i) {
            if (roles[i] >= Role::Red && roles[i] <= Role::Blue) {
                byteColour[static_cast<int>(roles[i]) - static_cast<int>(Role::Red)] =
                    e.props[i].type == PlyType::UInt8;
            }
        }

        for (std::uint64_t index = 0; index < e.count; ++index) {
            if (!cur.begin()) {
                error = cur.where(e.name, index) + "file ends early (truncated data)";
                return false;
            }
            double xyz[3] = {0.0, 0.0, 0.0};
            // These are the defaults for a property that an instance lacks. The mask defaults to
            // 0, and haveMask records whether one was read.
            double rgb[3] = {1.0, 1.0, 1.0};
            double mask = 0.0;
            bool haveMask = false;
            for (std::size_t pi = 0; pi < e.props.size(); ++pi) {
                const Property& p = e.props[pi];
                what.clear();
                if (!p.isList()) {
                    if (!cur.value(p.type, v, what)) {
                        error = cur.where(e.name, index) +
                                (what.empty() ? "no value for property " + p.name + " (truncated data)"
                                              : what + " for property " + p.name);
                        return false;
                    }
                    // Every kept scalar is stored as a double, whatever its declared type.
                    if (keep[pi] >= 0) (*kept)[static_cast<std::size_t>(keep[pi])].values.push_back(v);
                    switch (roles[pi]) {
                        case Role::X:
                            xyz[0] = v;
                            break;
                        case Role::Y:
                            xyz[1] = v;
                            break;
                        case Role::Z:
                            xyz[2] = v;
                            break;
                        case Role::Red:
                            rgb[0] = v;
                            break;
                        case Role::Green:
                            rgb[1] = v;
                            break;
                        case Role::Blue:
                            rgb[2] = v;
                            break;
                        case Role::Mask:
                            mask = v;
                            haveMask = true;
                            break;
                        case Role::Skip:
                            break;
                    }
                    continue;
                }
                if (!cur.value(p.countType, v, what)) {
                    error =
                        cur.where(e.name, index) + (what.empty() ? "no count for list " + p.name + " (truncated data)"
                                                                 : what + " for the count of list " + p.name);
                    return false;
                }
                // A negative count can only come from a signed count type.
                if (v < 0.0) {
                    error = cur.where(e.name, index) + "negative count " + std::to_string(static_cast<long long>(v)) +
                            " for list " + p.name;
                    return false;
                }
                const auto n = static_cast<std::uint64_t>(v);
                if (!cur.listFits(n, p.type)) {
                    error = cur.where(e.name, index) + "list " + p.name + " declares " + std::to_string(n) +
                            " items, more than the data holds (truncated data)";
                    return false;
                }
                const bool useIt = &p == list;
                if (useIt && isFace && n < 3) {
                    error = cur.where(e.name, index) + "face has " + std::to_string(n) + " vertices; at least 3 needed";
                    return false;
                }
                MeshExtras::PlyProperty* xp = keep[pi] >= 0 ? &(*kept)[static_cast<std::size_t>(keep[pi])] : nullptr;
                // faceCorners records the corner count of each face instance, for faces only.
                if (useIt && isFace) out.extras.faceCorners.push_back(static_cast<std::uint32_t>(n));
                // Fan for faces, strip for tristrips: only the last two indices are kept.
                std::uint32_t first = 0;
                std::uint32_t prev = 0;
                std::uint64_t inStrip = 0;
                for (std::uint64_t k = 0; k < n; ++k) {
                    if (!cur.value(p.type, v, what)) {
                        error =
                            cur.where(e.name, index) + (what.empty() ? "list " + p.name + " ends early (truncated data)"
                                                                     : what + " in list " + p.name);
                        return false;
                    }
                    if (xp != nullptr) xp->values.push_back(v);
                    if (!useIt) continue;
                    // In a strip, -1 ends the current strip. Resetting inStrip means the next two
                    // indices start a new one without making a triangle.
                    if (isStrip && v == -1.0) {
                        inStrip = 0;
                        continue;
                    }
                    if (v < 0.0 || v >= static_cast<double>(vertexCount)) {
                        error = cur.where(e.name, index) + "vertex index " + std::to_string(static_cast<long long>(v)) +
                                " out of range (" + std::to_string(vertexCount) + " vertices)";
                        return false;
                    }
                    const auto idx = static_cast<std::uint32_t>(v);
                    // The limit is checked at every index, even ones that make no triangle, so the
                    // face count never goes past kMaxCount.
                    if (out.faces.size() >= kMaxCount) {
                        error = cur.where(e.name, index) + "too many faces";
                        return false;
                    }
                    // Indices a b c d of a face become (a,b,c) and (a,c,d). sourceFace holds the
                    // instance index and fanIndex holds k-2, so each triangle can be traced back
                    // to its polygon and its place in the fan.
                    if (isFace) {
                        if (k == 0) first = idx;
                        if (k >= 2) {
                            Face f;
                            f.v[0] = first;
                            f.v[1] = prev;
                            f.v[2] = idx;
                            out.faces.push_back(f);
                            out.extras.sourceFace.push_back(static_cast<DWORD>(index));
                            out.extras.fanIndex.push_back(static_cast<std::uint32_t>(k - 2));
                        }
                    } else if (inStrip >= 2) {
                        // Every second triangle of a strip runs the other way round; swapping its
                        // first two corners gives the whole strip one orientation.
                        Face f;
                        // Tracing strip 0 1 2 3 gives (0,1,2), then (2,1,3) at the odd step: both
                        // wind the same way.
                        if ((inStrip - 2) % 2 == 0) {
                            f.v[0] = first;
                            f.v[1] = prev;
                        } else {
                            f.v[0] = prev;
                            f.v[1] = first;
                        }
                        f.v[2] = idx;
                        // Degenerate triangles, with a repeated index, are skipped. inStrip still
                        // advances, so the triangles after them keep the same winding. Strip
                        // triangles map to no source face.
                        if (first != prev && prev != idx && first != idx) {
                            out.faces.push_back(f);
                            out.extras.sourceFace.push_back(UNDEFINED);
                            out.extras.fanIndex.push_back(0);
                        }
                    }
                    if (isStrip) {
                        first = prev;
                        ++inStrip;
                    }
                    prev = idx;
                }
                if (xp != nullptr) {
                    // The offsets are 32-bit, so the running total of values must stay within
                    // UINT32_MAX.
                    if (xp->values.size() > UINT32_MAX) {
                        error = cur.where(e.name, index) + "too many list values in property " + p.name;
                        return false;
                    }
                    xp->offsets.push_back(static_cast<std::uint32_t>(xp->values.size()));
                }
            }
            // For ascii this fails on extra values left on the line; for binary it always passes.
            if (!cur.end(what)) {
                error = cur.where(e.name, index) + what;
                return false;
            }
            if (!isVertex) continue;
            const Point3 p(xyz[0], xyz[1], xyz[2]);
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
                error = cur.where(e.name, index) + "non-finite coordinate";
                return false;
            }
            out.verts.push_back(p);
            if (!colourMask) continue;
            Point3 c;
            // A mask becomes a grey colour (m, m, m), clamped into [0, 1] first. For example, 1.3
            // becomes 1 and -0.2 becomes 0.
            if (haveMask) {
                // A mask outside [0, 1] would let the brush push a held vertex the wrong way or
                // overshoot; it is clamped, and the notice says how many values were.
                if (mask < 0.0 || mask > 1.0) {
                    if (out.clampedMasks++ == 0) {
                        out.firstClamped = index;
                        out.firstClampedValue = mask;
                    }
                    mask = mask < 0.0 ? 0.0 : 1.0;
                }
                c = Point3(static_cast<float>(mask), static_cast<float>(mask), static_cast<float>(mask));
            } else {
                for (int k = 0; k < 3; ++k) {
                    c[k] = byteColour[k] ? static_cast<float>(rgb[k]) / 255.0f : static_cast<float>(rgb[k]);
                }
            }
            if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z)) {
                error = cur.where(e.name, index) + (haveMask ? "non-finite mask" : "non-finite colour");
                return false;
            }
            out.colours.push_back(c);
        }
    }
    // A binary body must end exactly after the last instance; an ascii body may be followed only
    // by blank lines.
    if (!cur.atEnd()) {
        error = cur.whereEnd() + "unexpected data after the last element";
        return false;
    }
    return true;
}

// Checks the types of the vertex properties the reader uses.
bool checkVertexElement(const Element& e, const std::string& name, std::string& error) {
    // Checks that x, y and z exist and are real scalars. Duplicate names were already refused by
    // the header, so each lookup finds at most one property.
    auto fail = [&](std::size_t line, const std::string& what) {
        error = name + ":" + std::to_string(line) + ": " + what;
        return false;
    };
    int colourCount = 0;
    for (const char* axis : {"x", "y", "z"}) {
        const Property* found = nullptr;
        for (const Property& p : e.props) {
            if (p.name == axis) found = &p;
        }
        if (found == nullptr) return fail(e.line, std::string("element vertex has no property ") + axis);
        if (found->isList() || !isReal(found->type)) {
            return fail(found->line, std::string("vertex property ") + axis + " must be float or double");
        }
    }
    for (const Property& p : e.props) {
        const bool colour = p.name == "red" || p.name == "green" || p.name == "blue";
        if (colour) {
            ++colourCount;
            if (p.isList() || (p.type != PlyType::UInt8 && !isReal(p.type))) {
                return fail(p.line, "vertex property " + p.name + " must be uchar, float or double");
            }
        }
        if (p.name == "mask" && (p.isList() || !isReal(p.type))) {
            return fail(p.line, "vertex property mask must be float or double");
        }
    }
    // Exactly zero or three of red, green and blue are allowed.
    if (colourCount != 0 && colourCount != 3) {
        return fail(e.line, "element vertex has some but not all of red, green and blue");
    }
    return true;
}

// Colours beside a mask that only repeat it as grey bytes (as this writer produces them) carry
// nothing of their own: they are left to the writer, which makes them again from the mask.
void dropColoursOfTheMask(Decoded& d) {
    // Finds the kept uchar scalars named red, green and blue. These are kept only when a mask
    // replaced them as the colour source. If any is missing, or colours were not read for every
    // vertex, nothing changes.
    std::vector<MeshExtras::PlyProperty>& props = d.extras.vertexProps;
    int rgb[3] = {-1, -1, -1};
    for (std::size_t i = 0; i < props.size(); ++i) {
        const char* names[3] = {"red", "green", "blue"};
        for (int k = 0; k < 3; ++k) {
            if (props[i].name == names[k] && !props[i].isList() && props[i].type == PlyType::UInt8)
                rgb[k] = static_cast<int>(i);
        }
    }
    if (rgb[0] < 0 || rgb[1] < 0 || rgb[2] < 0 || d.colours.size() != d.verts.size()) return;
    for (std::size_t v = 0; v < d.colours.size(); ++v) {
        // Each grey must equal the mask byte the writer would make. For example, mask 0.5 gives
        // lround(127.5) = 128, which matches a file value of 128; a single mismatch keeps all
        // three properties.
        const double grey = static_cast<double>(std::lround(d.colours[v].x * 255.0f));
        for (int k = 0; k < 3; ++k) {
            if (props[static_cast<std::size_t>(rgb[k])].values[v] != grey) return;
        }
    }
    std::vector<MeshExtras::PlyProperty> rest;
    int* normal = d.extras.normalProp;
    int newIndex[3] = {-1, -1, -1};
    // The remaining properties keep their order. normalProp is renumbered to their new positions,
    // since removing earlier entries shifts them.
    for (std::size_t i = 0; i < props.size(); ++i) {
        if (static_cast<int>(i) == rgb[0] || static_cast<int>(i) == rgb[1] || static_cast<int>(i) == rgb[2]) continue;
        for (int k = 0; k < 3; ++k) {
            if (normal[k] == static_cast<int>(i)) newIndex[k] = static_cast<int>(rest.size());
        }
        rest.push_back(std::move(props[i]));
    }
    for (int k = 0; k < 3; ++k) normal[k] = newIndex[k];
    props = std::move(rest);
}

}  // namespace

bool parsePly(std::string_view data, const std::string& name, MeshFile& file, std::string& error) {
    Header h;
    // The steps run in this order: the header is parsed, the vertex and index-list types are
    // checked, the body is decoded, and then notices and extras are built. The checks refuse bad
    // types before any body data is read.
    if (!parseHeader(data, name, h, error)) return false;
    const Element* vertexElement = nullptr;
    for (const Element& e : h.elements) {
        // Element names are unique after parseHeader, so at most one vertex element is found.
        if (e.name == "vertex") vertexElement = &e;
    }
    if (vertexElement == nullptr) {
        error = name + ": empty mesh: no element vertex";
        return false;
    }
    if (!checkVertexElement(*vertexElement, name, error)) return false;
    bool anyFaces = false;
    for (const Element& e : h.elements) {
        if (e.name == "face" || e.name == "tristrips") {
            if (!checkIndexList(e, name, error)) return false;
            anyFaces = true;
        }
    }
    if (!anyFaces) {
        error = name + ": empty mesh: no element face or tristrips";
        return false;
    }

    Decoded d;
    const std::string_view body = data.substr(h.bodyOffset);
    bool ok = false;
    if (h.format == Format::Ascii) {
        AsciiCursor cur(body, h.lines, name);
        // The vertex count passed here is the one declared in the header; face indices are checked
        // against it even before the vertices are decoded.
        ok = decodeBody(cur, h, name, vertexElement->count, d, error);
    } else {
        BinaryCursor cur(body, h.format == Format::BinaryBig, name);
        ok = decodeBody(cur, h, name, vertexElement->count, d, error);
    }
    if (!ok) return false;
    if (d.verts.empty()) {
        error = name + ": empty mesh: no vertices";
        return false;
    }
    if (d.faces.empty()) {
        error = name + ": empty mesh: no faces";
        return false;
    }
    std::vector<std::string> notices;
    if (d.clampedMasks > 0) {
        notices.push_back(name + ": " + std::to_string(d.clampedMasks) + " mask value" +
                          (d.clampedMasks == 1 ? "" : "s") + " outside [0, 1] clamped (the first at vertex " +
                          std::to_string(d.firstClamped) + ": " + std::to_string(d.firstClampedValue) + ")");
    }
    if (!d.dropped.empty()) {
        std::string list;
        constexpr std::size_t kShown = 5;
        // At most five entries are named. With seven dropped, the notice lists five and ends with
        // ", and 2 more".
        for (std::size_t i = 0; i < d.dropped.size() && i < kShown; ++i) list += (i ? ", " : "") + d.dropped[i];
        if (d.dropped.size() > kShown) list += ", and " + std::to_string(d.dropped.size() - kShown) + " more";
        notices.push_back(name + ": not kept, and not written back by a save: " + list);
    }
    MeshExtras& ex = d.extras;
    // This runs after the dropped notice is built, so colour properties removed here are not
    // listed in it.
    dropColoursOfTheMask(d);
    ex.format = "ply";
    ex.vertexCount = d.verts.size();
    ex.faceCount = d.faces.size();
    // Without kept face properties, there is nothing to map triangles back to, so the three maps
    // are emptied.
    if (ex.faceProps.empty()) {
        ex.sourceFace.clear();
        ex.fanIndex.clear();
        ex.faceCorners.clear();
    }
    // The copy is made here because d.verts is moved into commitMesh below.
    if (ex.normalProp[0] >= 0) ex.loadedPositions = d.verts;
    MeshFile result;
    detail::commitMesh(std::move(d.verts), std::move(d.faces), d.hasColours ? &d.colours : nullptr, result.mesh, name,
                       notices);
    result.extras = std::move(ex);
    result.notices = std::move(notices);
    // file is assigned only after every check has passed, so it is unchanged by any failing
    // return.
    file = std::move(result);
    return true;
}

bool readPly(std::string_view data, const std::string& name, Mesh& mesh, std::string& error) {
    MeshFile file;
    if (!parsePly(data, name, file, error)) return false;
    mesh = std::move(file.mesh);
    return true;
}

namespace detail {

// Returns the count from the most recent parseHeader run on the calling thread.
std::uint64_t lastPlyHeaderComparisons() { return tlHeaderComparisons; }

// Returns 0 for None.
std::size_t plyTypeSize(PlyType t) {
    switch (t) {
        case PlyType::Int8:
        case PlyType::UInt8:
            return 1;
        case PlyType::Int16:
        case PlyType::UInt16:
            return 2;
        case PlyType::Int32:
        case PlyType::UInt32:
        case PlyType::Float32:
            return 4;
        case PlyType::Float64:
            return 8;
        case PlyType::None:
            break;
    }
    return 0;
}

// Returns the classic names, used in ascii error messages; None gives "none".
const char* plyTypeName(PlyType t) {
    switch (t) {
        case PlyType::Int8:
            return "char";
        case PlyType::UInt8:
            return "uchar";
        case PlyType::Int16:
            return "short";
        case PlyType::UInt16:
            return "ushort";
        case PlyType::Int32:
            return "int";
        case PlyType::UInt32:
            return "uint";
        case PlyType::Float32:
            return "float";
        case PlyType::Float64:
            return "double";
        case PlyType::None:
            break;
    }
    return "none";
}

}  // namespace detail

}  // namespace velmora::io
