/*
 * Turns JSON text into a value tree by letting the library's SAX parser drive a builder, so that
 * depth is limited while reading and repeated keys are settled on arrival. The builder keeps one
 * frame per open container and writes each value straight into its parent. Small objects are
 * searched by a plain scan; larger ones get a hash index over member positions, keyed by a
 * per-process secret. The outcome, value or fault, is gathered in one result struct, from which a
 * Polish message can be made.
 */
#include "core/json_read.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

namespace kelvora {
namespace {

// Below this many keys a plain scan is cheaper than an index.
constexpr std::size_t INDEX_FROM_KEYS = 16;

using Members = Json::object_t::Container;

// Running total of index slots visited on this thread, by lookups, insertions and rehashing alike;
// plain scans of small objects don't count. Nothing here resets it, so measure one read by the
// difference of two values.
thread_local std::uint64_t index_probes = 0;

// SipHash-1-3 under a key drawn once per process: the keys of an object come from outside, and
// a hash anyone can compute (std::hash has one fixed seed) lets a sender choose keys that all
// land in one run of slots, which made reading quadratic.
class KeyedHash {
  public:
    // A function-local static is initialised once even when threads race, so each index in the
    // process hashes with the same key.
    static const KeyedHash& instance() {
        static const KeyedHash h;
        return h;
    }

    // Takes one mixing round per 8-byte block and three to finish. Blocks are assembled byte by
    // byte, lowest first, so the machine's byte order and the string's alignment don't matter.
    [[nodiscard]] std::uint64_t operator()(std::string_view s) const noexcept {
        std::uint64_t v0 = k0_ ^ 0x736f6d6570736575ULL, v1 = k1_ ^ 0x646f72616e646f6dULL;
        std::uint64_t v2 = k0_ ^ 0x6c7967656e657261ULL, v3 = k1_ ^ 0x7465646279746573ULL;
        const auto round = [&] {
            v0 += v1, v1 = rotl(v1, 13), v1 ^= v0, v0 = rotl(v0, 32);
            v2 += v3, v3 = rotl(v3, 16), v3 ^= v2;
            v0 += v3, v3 = rotl(v3, 21), v3 ^= v0;
            v2 += v1, v1 = rotl(v1, 17), v1 ^= v2, v2 = rotl(v2, 32);
        };
        const std::size_t whole = s.size() & ~std::size_t{7};
        for (std::size_t i = 0; i < whole; i += 8) {
            std::uint64_t m = 0;
            for (int b = 7; b >= 0; --b) m = (m << 8) | static_cast<unsigned char>(s[i + b]);
            v3 ^= m;
            round();
            v0 ^= m;
        }
        // The last block carries the length's low byte on top and up to seven leftover bytes
        // below. For a 10-byte key, whole is 8, so s[8] and s[9] fill the two lowest bytes under a
        // top byte of 10.
        std::uint64_t last = static_cast<std::uint64_t>(s.size()) << 56;
        for (std::size_t i = whole; i < s.size(); ++i)
            last |= static_cast<std::uint64_t>(static_cast<unsigned char>(s[i]))
                    << (8 * (i - whole));
        v3 ^= last;
        round();
        v0 ^= last;
        v2 ^= 0xff;
        round();
        round();
        round();
        return v0 ^ v1 ^ v2 ^ v3;
    }

  private:
    KeyedHash() {
        std::random_device random;
        k0_ = (static_cast<std::uint64_t>(random()) << 32) ^ random();
        k1_ = (static_cast<std::uint64_t>(random()) << 32) ^ random();
    }
    static std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

    std::uint64_t k0_ = 0, k1_ = 0;
};

// Open addressing over the positions of an object's members: one flat table, the keys stay in
// the object (no copies, no nodes), so a large object costs little more per key than a small.
class KeyIndex {
  public:
    // True until the first add. Check it before calling find, which reads a slot at once and has
    // none in an unused index.
    [[nodiscard]] bool empty() const { return slots_.empty(); }

    // The member's position, or nullopt.
    [[nodiscard]] std::optional<std::size_t> find(const Members& members,
                                                  const std::string& key) const {
        const std::uint32_t h = hash(key);
        // Has no bound of its own: it ends at a match or a free slot, and add keeps at least half
        // the slots free.
        for (std::size_t at = h & mask_;; at = (at + 1) & mask_) {
            ++index_probes;
            const Slot& slot = slots_[at];
            if (slot.position == 0) return std::nullopt;
            // The stored hash screens out most strangers before the string comparison, but equal
            // hashes don't prove equal keys.
            if (slot.hash == h && members[slot.position - 1].first == key) return slot.position - 1;
        }
    }

    // The member must already be in the object, and its key must not be indexed yet, since
    // duplicates aren't looked for here.
    void add(const Members& members, std::size_t position) {
        // Grows before the table would be more than half full: with 64 slots, the 33rd key doubles
        // it to 128.
        if ((used_ + 1) * 2 > slots_.size()) grow();
        put(hash(members[position].first), position);
        ++used_;
    }

  private:
    struct Slot {
        std::uint32_t position = 0;  // position + 1; 0: empty
        std::uint32_t hash = 0;
    };

    static std::uint32_t hash(const std::string& key) {
        const std::uint64_t h = KeyedHash::instance()(key);
        // Folds both halves into 32 bits; the low bits then choose the slot.
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }

    void put(std::uint32_t h, std::size_t position) {
        std::size_t at = h & mask_;
        ++index_probes;
        while (slots_[at].position != 0) {
            at = (at + 1) & mask_;
            ++index_probes;
        }
        slots_[at] = {static_cast<std::uint32_t>(position + 1), h};
    }

    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        // The size is always a power of two, so masking replaces a modulo: 64 slots give mask 63,
        // and slot 63 is followed by slot 0.
        mask_ = slots_.size() - 1;
        // Slots move by their stored hash, so no key is read or hashed again.
        for (const Slot& slot : old)
            if (slot.position != 0) put(slot.hash, slot.position - 1);
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t used_ = 0;
};

// Receives the parser's events in document order; returning false from one stops the parse.
class Builder {
  public:
    using string_t = Json::string_t;
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using binary_t = Json::binary_t;

    Builder(Json& root, JsonRead& read, int max_depth)
        : root_(root), read_(read), max_depth_(max_depth) {}

    bool null() { return add(Json(nullptr)); }
    bool boolean(bool v) { return add(Json(v)); }
    bool number_integer(number_integer_t v) { return add(Json(v)); }
    bool number_unsigned(number_unsigned_t v) { return add(Json(v)); }
    bool number_float(number_float_t v, const string_t&) { return add(Json(v)); }
    bool string(string_t& v) { return add(Json(std::move(v))); }
    bool binary(binary_t& v) { return add(Json::binary(std::move(v))); }

    bool start_object(std::size_t) { return open(Json::value_t::object); }
    bool start_array(std::size_t) { return open(Json::value_t::array); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t& k) {
        Frame& f = stack_.back();
        auto& members = static_cast<Members&>(f.container->get_ref<Json::object_t&>());
        // The index is built when a key arrives and 16 are already present, then kept up to date
        // for the rest of the object.
        if (f.index.empty() && members.size() >= INDEX_FROM_KEYS) {
            for (std::size_t i = 0; i < members.size(); ++i) f.index.add(members, i);
        }
        std::optional<std::size_t> at;
        if (f.index.empty()) {
            for (std::size_t i = 0; i < members.size(); ++i)
                if (members[i].first == k) at = i;
        } else {
            at = f.index.find(members, k);
        }
        // For {"a":1,"b":2,"a":3} the result is a=3, b=2. The position doesn't change, so the
        // index needs no update.
        if (at) {
            // A repeated key: the first place, the last value.
            members[*at].second = Json();
            f.pending = &members[*at].second;
            return true;
        }
        members.emplace_back(std::move(k), Json());
        if (!f.index.empty()) f.index.add(members, members.size() - 1);
        // Taken after the append, which may have reallocated the members and moved earlier values.
        f.pending = &members.back().second;
        return true;
    }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& e) {
        read_.fault = JsonReadFault::syntax;
        read_.byte = position;
        read_.parser_message = e.what();
        return false;
    }

  private:
    // The container pointer stays valid because a parent gets no new element while its child is
    // open; only closed siblings are moved when it grows.
    struct Frame {
        Json* container;
        Json* pending = nullptr;  // the value slot of the last key (objects)
        KeyIndex index;
    };

    // Stores the value as the root, as the next array item or in the slot of the last key, and
    // returns its final address, which open needs for the new frame.
    Json* place(Json&& v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return &root_;
        }
        Frame& f = stack_.back();
        if (f.container->is_array()) {
            auto& items = f.container->get_ref<Json::array_t&>();
            items.push_back(std::move(v));
            return &items.back();
        }
        *f.pending = std::move(v);
        return f.pending;
    }

    bool add(Json&& v) {
        place(std::move(v));
        return true;
    }

    bool open(Json::value_t type) {
        // With a limit of 2, [[1]] is read and [[[1]]] stops at the third bracket. Scalars don't
        // count, so a limit of 0 still admits a bare number.
        if (static_cast<int>(stack_.size()) >= max_depth_) {
            read_.fault = JsonReadFault::too_deep;
            return false;
        }
        // Must come before the push: place looks at the top frame, which still has to be the
        // parent.
        Json* container = place(Json(type));
        stack_.push_back(Frame{container, nullptr, {}});
        return true;
    }

    // Needs no check of the container's kind, since the parser has already matched the brackets.
    bool close() {
        stack_.pop_back();
        return true;
    }

    Json& root_;
    JsonRead& read_;
    int max_depth_;
    std::vector<Frame> stack_;
};

}  // namespace

std::uint64_t json_key_index_probes() noexcept { return index_probes; }

// A partly built tree is dropped on failure, so value is filled only after a complete parse.
// Exceptions outside the JSON library's own, such as std::bad_alloc, reach the caller.
JsonRead read_json(std::string_view text, int max_depth) {
    JsonRead read;
    Json root;
    bool parsed = false;
    {
        Builder builder(root, read, max_depth);
        try {
            parsed = Json::sax_parse(text.begin(), text.end(), &builder);
        } catch (const Json::exception& e) {
            // The parser reports through the builder; this is only a guard.
            read.fault = JsonReadFault::syntax;
            read.parser_message = e.what();
            parsed = false;
        }
    }
    if (parsed && read.fault == JsonReadFault::none) {
        read.value = std::move(root);
    } else {
        if (read.fault == JsonReadFault::none) read.fault = JsonReadFault::syntax;
        // The parser counts the end of input as one more character read. For the 5 bytes {"a": it
        // reports byte 6, past the size, which tells a cut-off text from a wrong character inside
        // it.
        read.ended_early = read.fault == JsonReadFault::syntax && read.byte > text.size();
    }
    return read;
}

std::string json_read_error_pl(const JsonRead& read) {
    switch (read.fault) {
        case JsonReadFault::none:
            return {};
        case JsonReadFault::too_deep:
            return "dokument JSON jest zagnieżdżony zbyt głęboko (dozwolone najwyżej " +
                   std::to_string(MAX_JSON_DEPTH) + " poziomy)";
        case JsonReadFault::syntax:
            break;
    }
    // Tested first because the byte number would point past the text and help nobody find the
    // error.
    if (read.ended_early) return "tekst urywa się przed końcem dokumentu JSON";
    return "tekst nie jest poprawnym dokumentem JSON (błąd w bajcie " + std::to_string(read.byte) +
           ")";
}

}  // namespace kelvora
