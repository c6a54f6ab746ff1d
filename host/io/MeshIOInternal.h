#pragma once
// Helpers shared by the mesh readers and the writer; not part of the library's interface.
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "MeshIO.h"
#include "sdk/Mesh.h"

namespace velmora::io::detail {

// The largest vertex or face count a Mesh can hold (its counts are int).
inline constexpr std::uint64_t kMaxCount = static_cast<std::uint64_t>(std::numeric_limits<int>::max());

enum class NumberResult : std::uint8_t { Ok, Malformed, OutOfRange };

// Parses the whole of `s` as one number (float, double or integer). from_chars takes no leading
// '+', which some writers emit; it is accepted here. A real too small for the type is taken as the
// C library reads it (a denormal or zero), one too large is OutOfRange, as is an integer that does
// not fit; trailing text or an empty token is Malformed.
template <typename T>
NumberResult parseNumberResult(std::string_view s, T& out) {
    if (s.size() > 1 && s.front() == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
    if (s.empty()) return NumberResult::Malformed;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    if (end != s.data() + s.size()) return NumberResult::Malformed;
    if (ec == std::errc()) return NumberResult::Ok;
    if (ec != std::errc::result_out_of_range) return NumberResult::Malformed;
    if constexpr (std::is_floating_point_v<T>) {
        // The token has the form of a number (from_chars consumed it); the C library tells an
        // underflow (a tiny value, kept) from an overflow.
        const std::string copy(s);
        T v;
        if constexpr (std::is_same_v<T, float>) {
            v = std::strtof(copy.c_str(), nullptr);
        } else {
            v = static_cast<T>(std::strtod(copy.c_str(), nullptr));
        }
        if (std::isinf(v)) return NumberResult::OutOfRange;
        out = v;
        return NumberResult::Ok;
    } else {
        return NumberResult::OutOfRange;
    }
}

template <typename T>
bool parseNumber(std::string_view s, T& out) {
    return parseNumberResult(s, out) == NumberResult::Ok;
}

// "malformed number 'x'" or "number 'x' out of range (TYPE)" for a failed parse.
inline std::string numberProblem(NumberResult r, const std::string& quotedToken, const char* type);

// Names seen so far in a header, found in constant time on average. Adds the name comparisons
// it makes to `counter`, so that a test can show the work stays linear in the number of names.
class NameSet {
public:
    explicit NameSet(std::uint64_t& counter) : set_(16, std::hash<std::string>{}, Equal{&counter}) {}
    NameSet(const NameSet&) = delete;
    NameSet& operator=(const NameSet&) = delete;
    // False when the name is already in the set.
    bool insert(std::string_view name) { return set_.insert(std::string(name)).second; }
    // A fresh table rather than clear(): clearing walks every bucket, so after one element with
    // many properties, clearing for each of many later elements would cost their product.
    void clear() {
        if (!set_.empty()) set_ = Set(16, std::hash<std::string>{}, set_.key_eq());
    }

private:
    struct Equal {
        std::uint64_t* count;
        bool operator()(const std::string& a, const std::string& b) const {
            ++*count;
            return a == b;
        }
    };
    using Set = std::unordered_set<std::string, std::hash<std::string>, Equal>;
    Set set_;
};

// Name comparisons made by the last parsePly header check on this thread (see NameSet).
std::uint64_t lastPlyHeaderComparisons();

// Quotes a token for a message, cut short and with control bytes shown as '?', so that a
// binary file fed to a text reader still gives a readable one-line message.
inline std::string quoted(std::string_view s) {
    constexpr std::size_t kMaxShown = 40;
    std::string r = "'";
    for (std::size_t i = 0; i < s.size() && i < kMaxShown; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        r += (c < 0x20 || c >= 0x7f) ? '?' : static_cast<char>(c);
    }
    if (s.size() > kMaxShown) r += "...";
    r += "'";
    return r;
}

// Moves a parsed mesh into `mesh`. With colours (one per vertex), map channel 0 gets one colour
// vertex per mesh vertex and colour faces equal to the geometry faces, and `notices` says how many
// vertices the colours hold as a mask.
void commitMesh(std::vector<Point3>&& verts, std::vector<Face>&& faces, std::vector<Point3>* colours, Mesh& mesh,
                const std::string& name, std::vector<std::string>& notices);

// Serialises `mesh` as "obj" text or binary little-endian "ply" into `out`; false with `what`
// (no path) when the mesh could not be read back. Used by writeMesh and by the fuzzers.
bool encodeMesh(std::string_view kind, const Mesh& mesh, std::string& out, std::string& what);
// The same with the file's extras written back where they belong to this mesh and format;
// `notices` (without a path) says what was left out or recomputed.
bool encodeMesh(std::string_view kind, const Mesh& mesh, const MeshExtras* extras, std::string& out, std::string& what,
                std::vector<std::string>& notices);

// The bytes of one PLY value type.
std::size_t plyTypeSize(PlyType t);
// The header name of a PLY type ("float", "uchar", ...).
const char* plyTypeName(PlyType t);

inline std::string numberProblem(NumberResult r, const std::string& quotedToken, const char* type) {
    if (r == NumberResult::OutOfRange) return "number " + quotedToken + " out of range (" + type + ")";
    return "malformed number " + quotedToken;
}

}  // namespace velmora::io::detail
