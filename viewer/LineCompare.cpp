#include "viewer/LineCompare.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <unordered_map>

#include "platform/CodePage.h"
#include "platform/Exceptions.h"
#include "platform/Format.h"

namespace {

constexpr int32_t kNone = -1;

void NormalizeInto(std::string& out, std::string_view line, uint8_t flags, const TLineNormalizer& normalizer) {
  if (normalizer) {
    out = normalizer(line);
  } else {
    out.assign(line);
  }
  auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  if (flags & lcRemoveBlanks) {
    out.erase(std::remove_if(out.begin(), out.end(), isBlank), out.end());
  } else if (flags & lcTrimBlanks) {
    size_t end = out.size();
    while (end > 0 && isBlank(out[end - 1])) --end;
    size_t begin = 0;
    while (begin < end && isBlank(out[begin])) ++begin;
    out.erase(end);
    out.erase(0, begin);
  }
  if (flags & lcIgnoreCase) {
    const auto& upper = AnsiCodePage().UpperTable();
    for (char& c : out) c = static_cast<char>(upper[static_cast<unsigned char>(c)]);
  }
}

// One line of the merged list while it is built: a source line, a
// destination line, or both.
struct TMerged {
  int32_t src = kNone;
  int32_t dst = kNone;
  bool moved = false;
};

enum class TKind { Paired, Inserted, Deleted };

TKind KindOf(const TMerged& m) {
  if (m.src < 0) return TKind::Inserted;
  if (m.dst < 0) return TKind::Deleted;
  return TKind::Paired;
}

TMerged Join(const TMerged& a, const TMerged& b, bool moved) {
  TMerged joined;
  joined.src = a.src >= 0 ? a.src : b.src;
  joined.dst = a.dst >= 0 ? a.dst : b.dst;
  joined.moved = moved;
  return joined;
}

// One comparison run over a request. Lines are identified by the number of
// their normalized text (equal numbers, equal texts), partners by index.
class TComparison {
public:
  explicit TComparison(const TLineCompare& request)
      : r_(request), ns_(request.Source.size()), nd_(request.Destination.size()) {}

  std::vector<uint32_t> Run() {
    numberLines();
    pairHeadAndTail();
    if (sa_ < se_ && da_ < de_) {
      countMiddle();
      selectCandidates();
      srcCount_ = {};
      dstCount_ = {};
      makeConsistent();
      growMatches();
    }
    std::vector<TMerged> merged = merge();
    joinNeighbours(merged);
    alignTail(merged);
    merged = alignRuns(merged);
    return flagsOf(merged);
  }

private:
  struct TCandidate {
    int32_t src, dst, run;
  };

  // The text a line is compared by. Trimming keeps a part of the line and
  // upper-casing is folded into hashing and comparing, so only a normalizer
  // or blank removal needs a copy (kept in normalized_).
  std::string_view keyOf(int32_t line) const {
    if (!normalized_.empty()) return normalized_[line];
    std::string_view text = line < int32_t(ns_) ? r_.Source[line] : r_.Destination[line - ns_];
    if (r_.Flags & lcTrimBlanks) {
      auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
      while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
      while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    }
    return text;
  }

  // Numbers every line of both sides by its compared text, through an open
  // hash table that holds for each number only one line that has it.
  void numberLines() {
    size_t lines = ns_ + nd_;
    if (r_.Normalizer || (r_.Flags & lcRemoveBlanks)) {
      auto flags = uint8_t(r_.Flags & ~lcIgnoreCase);
      normalized_.reserve(lines);
      for (std::string_view line : r_.Source) normalized_.push_back(NormalizeLine(line, flags, r_.Normalizer));
      for (std::string_view line : r_.Destination) normalized_.push_back(NormalizeLine(line, flags, r_.Normalizer));
    }
    const unsigned char* fold = (r_.Flags & lcIgnoreCase) ? AnsiCodePage().UpperTable().data() : nullptr;
    auto hashOf = [fold](std::string_view text) {
      uint64_t h = 14695981039346656037u;
      for (unsigned char c : text) h = (h ^ (fold ? fold[c] : c)) * 1099511628211u;
      return uint32_t(h ^ (h >> 32));
    };
    auto equal = [fold](std::string_view a, std::string_view b) {
      if (a.size() != b.size()) return false;
      if (!fold) return a == b;
      for (size_t k = 0; k < a.size(); ++k)
        if (fold[static_cast<unsigned char>(a[k])] != fold[static_cast<unsigned char>(b[k])]) return false;
      return true;
    };
    size_t capacity = 16;
    while (capacity < 2 * lines) capacity <<= 1;
    std::vector<uint32_t> slots(capacity, 0);  // 1 + a number, 0 for free
    std::vector<int32_t> firstLine;            // by number
    std::vector<uint32_t> hashes;              // by number
    srcId_.resize(ns_);
    dstId_.resize(nd_);
    for (size_t line = 0; line < lines; ++line) {
      std::string_view key = keyOf(int32_t(line));
      uint32_t hash = hashOf(key);
      size_t slot = hash & (capacity - 1);
      int32_t id;
      for (;; slot = (slot + 1) & (capacity - 1)) {
        if (slots[slot] == 0) {
          id = int32_t(firstLine.size());
          slots[slot] = uint32_t(id) + 1;
          firstLine.push_back(int32_t(line));
          hashes.push_back(hash);
          if (key.empty()) emptyId_ = id;
          break;
        }
        int32_t candidate = int32_t(slots[slot] - 1);
        if (hashes[candidate] == hash && equal(keyOf(firstLine[candidate]), key)) {
          id = candidate;
          break;
        }
      }
      (line < ns_ ? srcId_[line] : dstId_[line - ns_]) = id;
    }
    idCount_ = firstLine.size();
    normalized_.clear();
    normalized_.shrink_to_fit();
  }

  void pair(size_t s, size_t d) {
    srcPartner_[s] = static_cast<int32_t>(d);
    dstPartner_[d] = static_cast<int32_t>(s);
  }

  void pairHeadAndTail() {
    srcPartner_.assign(ns_, kNone);
    dstPartner_.assign(nd_, kNone);
    size_t head = 0;
    while (head < ns_ && head < nd_ && srcId_[head] == dstId_[head]) {
      pair(head, head);
      ++head;
    }
    se_ = ns_;
    de_ = nd_;
    while (se_ > head && de_ > head && srcId_[se_ - 1] == dstId_[de_ - 1]) {
      --se_;
      --de_;
      pair(se_, de_);
    }
    sa_ = da_ = head;
  }

  void countMiddle() {
    srcCount_.assign(idCount_, 0);
    dstCount_.assign(idCount_, 0);
    for (size_t i = sa_; i < se_; ++i) ++srcCount_[srcId_[i]];
    for (size_t j = da_; j < de_; ++j) ++dstCount_[dstId_[j]];
  }

  bool anchors(int32_t id) const {
    return id != emptyId_ && srcCount_[id] <= r_.RepeatBound && dstCount_[id] > 0 &&
           dstCount_[id] <= r_.RepeatBound;
  }

  // The candidates of every middle source line against every destination
  // position of its text, each row ordered by run length (longest first),
  // then by distance. A run is measured once per diagonal: a later candidate
  // inside a measured stretch of its diagonal reads its run from it.
  std::vector<TCandidate> findCandidates() {
    std::vector<uint32_t> offsets(idCount_ + 1, 0);
    for (size_t j = da_; j < de_; ++j)
      if (anchors(dstId_[j])) ++offsets[dstId_[j] + 1];
    for (size_t id = 0; id < idCount_; ++id) offsets[id + 1] += offsets[id];
    std::vector<int32_t> positions(offsets[idCount_]);
    {
      std::vector<uint32_t> fill(offsets.begin(), offsets.end() - 1);
      for (size_t j = da_; j < de_; ++j)
        if (anchors(dstId_[j])) positions[fill[dstId_[j]]++] = static_cast<int32_t>(j);
    }

    struct TStretch {
      int32_t from, to;
    };
    std::unordered_map<int64_t, TStretch> diagonals;
    std::vector<TCandidate> candidates;
    for (size_t i = sa_; i < se_; ++i) {
      int32_t id = srcId_[i];
      if (!anchors(id)) continue;
      size_t rowStart = candidates.size();
      for (uint32_t p = offsets[id]; p < offsets[id + 1]; ++p) {
        int32_t j = positions[p];
        int64_t diagonal = int64_t{j} - int64_t(i);
        auto known = diagonals.find(diagonal);
        int32_t run;
        if (known != diagonals.end() && known->second.from <= int32_t(i) && int32_t(i) < known->second.to) {
          run = known->second.to - int32_t(i);
        } else {
          size_t k = 0;
          while (i + k < se_ && j + k < de_ && srcId_[i + k] == dstId_[j + k]) ++k;
          run = static_cast<int32_t>(k);
          diagonals[diagonal] = {int32_t(i), int32_t(i + k)};
        }
        candidates.push_back({int32_t(i), j, run});
      }
      std::sort(candidates.begin() + rowStart, candidates.end(), [](const TCandidate& a, const TCandidate& b) {
        if (a.run != b.run) return a.run > b.run;
        return std::abs(a.dst - a.src) < std::abs(b.dst - b.src);
      });
      // Stretches that ended above this row can no longer be met.
      if ((i & 4095) == 0)
        std::erase_if(diagonals, [i](const auto& entry) { return entry.second.to <= int32_t(i); });
    }
    return candidates;
  }

  static uint64_t KeyOf(const TCandidate& c) {
    return (uint64_t(uint32_t(c.run)) << 32) | (0xFFFFFFFFu - uint32_t(std::abs(c.dst - c.src)));
  }

  void selectCandidates() {
    std::vector<TCandidate> candidates = findCandidates();
    // The best candidate of every middle row, for range maxima.
    size_t rows = se_ - sa_;
    std::vector<uint64_t> tree(2 * rows, 0);
    for (const TCandidate& c : candidates) {
      uint64_t& best = tree[rows + (c.src - sa_)];
      best = std::max(best, KeyOf(c));
    }
    for (size_t n = rows - 1; n > 0; --n) tree[n] = std::max(tree[2 * n], tree[2 * n + 1]);
    auto bestIn = [&](size_t from, size_t to) {  // rows [from, to) of the middle
      uint64_t best = 0;
      for (from += rows, to += rows; from < to; from >>= 1, to >>= 1) {
        if (from & 1) best = std::max(best, tree[from++]);
        if (to & 1) best = std::max(best, tree[--to]);
      }
      return best;
    };

    size_t cursor = sa_;
    for (const TCandidate& c : candidates) {
      size_t i = size_t(c.src);
      if (i < cursor) continue;
      size_t end = std::min(i + size_t(c.run), se_);
      if (bestIn(i + 1 - sa_, end - sa_) > KeyOf(c)) continue;  // a later one decides
      size_t k = 0;
      for (; k < size_t(c.run) && i + k < se_ && size_t(c.dst) + k < de_; ++k) pair(i + k, size_t(c.dst) + k);
      cursor = i + k;
      if (c.run > 3) extendBackwards(i, size_t(c.dst));
    }
  }

  void unpairSource(size_t s) {
    int32_t d = srcPartner_[s];
    if (d >= 0 && dstPartner_[d] == int32_t(s)) dstPartner_[d] = kNone;
    srcPartner_[s] = kNone;
  }

  void unpairDestination(size_t d) {
    int32_t s = dstPartner_[d];
    if (s >= 0 && srcPartner_[s] == int32_t(d)) srcPartner_[s] = kNone;
    dstPartner_[d] = kNone;
  }

  void extendBackwards(size_t i, size_t j) {
    while (i > sa_ && j > da_) {
      --i;
      --j;
      if (srcPartner_[i] == int32_t(j) || srcId_[i] != dstId_[j]) return;
      unpairSource(i);
      unpairDestination(j);
      pair(i, j);
    }
  }

  void makeConsistent() {
    for (size_t j = da_; j < de_; ++j)
      if (dstPartner_[j] >= 0 && srcPartner_[dstPartner_[j]] != int32_t(j)) dstPartner_[j] = kNone;
    for (size_t i = sa_; i < se_; ++i)
      if (srcPartner_[i] >= 0 && dstPartner_[srcPartner_[i]] != int32_t(i)) srcPartner_[i] = kNone;
  }

  bool pairable(size_t s, size_t d) const {
    return srcPartner_[s] < 0 && dstPartner_[d] < 0 && srcId_[s] == dstId_[d];
  }

  // Pairs the unpaired lines around every pair while their texts are equal;
  // this pairs the empty and frequent lines that anchor nothing.
  void growMatches() {
    for (size_t j = da_; j < de_; ++j) {
      int32_t s = dstPartner_[j];
      if (s < 0) continue;
      for (size_t a = size_t(s), b = j; a > sa_ && b > da_ && pairable(a - 1, b - 1); --a, --b) pair(a - 1, b - 1);
      for (size_t a = size_t(s) + 1, b = j + 1; a < se_ && b < de_ && pairable(a, b); ++a, ++b) pair(a, b);
    }
  }

  std::vector<TMerged> merge() const {
    std::vector<TMerged> out;
    out.reserve(std::max(ns_, nd_));
    size_t a = 0, b = 0;
    auto deleted = [&](size_t s) { out.push_back({int32_t(s), kNone, srcPartner_[s] >= 0}); };
    auto inserted = [&](size_t d) { out.push_back({kNone, int32_t(d), dstPartner_[d] >= 0}); };
    while (b < nd_) {
      if (dstPartner_[b] == int32_t(a) && a < ns_) {
        out.push_back({int32_t(a), int32_t(b), false});
        ++a;
        ++b;
        continue;
      }
      if (a >= ns_) {
        while (b < nd_) inserted(b++);
        break;
      }
      bool emitted = false;
      while (a < ns_ && srcPartner_[a] < int32_t(b)) {  // no partner, or one already passed
        deleted(a++);
        emitted = true;
      }
      if (emitted) continue;
      while (b < nd_ && dstPartner_[b] < int32_t(a)) {
        inserted(b++);
        emitted = true;
      }
      if (emitted) continue;
      // Both are paired further on: the one whose partner is nearer stays.
      if (size_t(dstPartner_[b]) - a < size_t(srcPartner_[a]) - b)
        deleted(a++);
      else
        inserted(b++);
    }
    while (a < ns_) deleted(a++);
    return out;
  }

  int32_t idOf(const TMerged& m) const { return m.src >= 0 ? srcId_[m.src] : dstId_[m.dst]; }

  // An inserted and a deleted line with equal texts next to each other
  // become one paired line.
  void joinNeighbours(std::vector<TMerged>& list) const {
    size_t kept = 0;
    for (size_t k = 0; k < list.size(); ++k) {
      TKind kind = KindOf(list[k]);
      if (kind != TKind::Paired && k + 1 < list.size()) {
        TKind next = KindOf(list[k + 1]);
        if (next != TKind::Paired && next != kind && idOf(list[k]) == idOf(list[k + 1])) {
          list[kept++] = Join(list[k], list[k + 1], list[k].moved);
          ++k;
          continue;
        }
      }
      list[kept++] = list[k];
    }
    list.resize(kept);
  }

  // When the list ends in inserted (or deleted) lines standing below lines
  // of the other kind, pairs them from the bottom up while texts agree.
  void alignTail(std::vector<TMerged>& out) const {
    if (out.empty() || KindOf(out.back()) == TKind::Paired) return;
    TKind kind = KindOf(out.back());
    TKind other = kind == TKind::Inserted ? TKind::Deleted : TKind::Inserted;
    size_t start = out.size() - 1;
    while (start > 0 && idOf(out[start]) == emptyId_ && KindOf(out[start - 1]) == kind) --start;
    size_t upperEnd = start + 1;  // one past the line above the run
    while (upperEnd > 0 && KindOf(out[upperEnd - 1]) == kind) --upperEnd;
    if (upperEnd == 0 || KindOf(out[upperEnd - 1]) != other) return;
    std::vector<bool> removed(out.size(), false);
    size_t lower = start, upper = upperEnd - 1;
    bool any = false;
    for (;;) {
      if (KindOf(out[lower]) != kind || KindOf(out[upper]) != other || idOf(out[lower]) != idOf(out[upper])) break;
      out[lower] = Join(out[lower], out[upper], out[lower].moved);
      removed[upper] = any = true;
      if (upper == 0) break;
      --upper;
      do --lower;
      while (lower > upper && removed[lower]);
      if (lower <= upper) break;
    }
    if (!any) return;
    size_t kept = 0;
    for (size_t k = 0; k < out.size(); ++k)
      if (!removed[k]) out[kept++] = out[k];
    out.resize(kept);
  }

  // Aligns a run of one kind (earlier) with the run of the other kind that
  // follows it. Lines [e, e1) and [l, l1) of `in`. The earlier lines that
  // match nothing at all stay pending (their count is answered); the rest
  // is appended to `done` in order.
  size_t alignPair(const std::vector<TMerged>& in, size_t e, size_t e1, size_t l, size_t l1,
                   std::vector<TMerged>& done) const {
    // Later-run positions sorted by text number, and by line index; each
    // entry is (key, position), so equal keys list their positions in order.
    using TEntry = std::pair<int32_t, int32_t>;
    std::vector<TEntry> byText, byIndex;
    byText.reserve(l1 - l);
    byIndex.reserve(l1 - l);
    for (size_t t = l; t < l1; ++t) {
      byText.emplace_back(idOf(in[t]), int32_t(t));
      byIndex.emplace_back(in[t].src >= 0 ? in[t].src : in[t].dst, int32_t(t));
    }
    std::sort(byText.begin(), byText.end());
    std::sort(byIndex.begin(), byIndex.end());
    auto stretch = [&](size_t s, size_t t) {
      size_t k = 0;
      while (s + k < e1 && t + k < l1 && idOf(in[s + k]) == idOf(in[t + k])) ++k;
      return k;
    };
    auto rawEqual = [&](const TMerged& a, const TMerged& b) {
      auto raw = [&](const TMerged& m) { return m.src >= 0 ? r_.Source[m.src] : r_.Destination[m.dst]; };
      return raw(a) == raw(b);
    };
    // Bounds the work for a text repeated many times in the later run.
    constexpr size_t kMaxExamined = 1024;

    size_t pending = e1 - e;
    bool first = true;
    while (e < e1 && l < l1) {
      size_t foundS = e1, foundT = 0, length = 0;
      bool partners = false;
      for (size_t s = e; s < e1 && foundS == e1; ++s) {
        int32_t partner = in[s].dst < 0 ? srcPartner_[in[s].src] : dstPartner_[in[s].dst];
        if (partner >= 0) {
          auto it = std::lower_bound(byIndex.begin(), byIndex.end(), TEntry{partner, 0});
          if (it != byIndex.end() && it->first == partner && size_t(it->second) >= l) {
            foundS = s;
            foundT = size_t(it->second);
            length = std::max<size_t>(1, stretch(s, foundT));
            partners = true;
            break;
          }
        }
        int32_t id = idOf(in[s]);
        size_t coveredTo = 0, examined = 0;
        for (auto p = std::lower_bound(byText.begin(), byText.end(), TEntry{id, int32_t(l)});
             p != byText.end() && p->first == id && examined < kMaxExamined; ++p, ++examined) {
          size_t t = size_t(p->second);
          // A start inside a stretch already measured gives a shorter one.
          if (t < coveredTo || !rawEqual(in[s], in[t])) continue;
          size_t k = stretch(s, t);
          coveredTo = t + k;
          if (k > length) {
            foundS = s;
            foundT = t;
            length = k;
          }
        }
      }
      if (foundS == e1) break;
      if (first)
        pending = foundS - e;
      else
        done.insert(done.end(), in.begin() + e, in.begin() + foundS);
      first = false;
      done.insert(done.end(), in.begin() + l, in.begin() + foundT);
      for (size_t k = 0; k < length; ++k) {
        bool moved = partners && k == 0 ? false : in[foundS + k].moved;
        done.push_back(Join(in[foundS + k], in[foundT + k], moved));
      }
      e = foundS + length;
      l = foundT + length;
    }
    if (!first) done.insert(done.end(), in.begin() + e, in.begin() + e1);
    done.insert(done.end(), in.begin() + l, in.begin() + l1);
    return pending;
  }

  // Going backwards, aligns every run of inserted lines standing next to a
  // run of deleted lines (either order).
  std::vector<TMerged> alignRuns(const std::vector<TMerged>& in) const {
    std::vector<TMerged> reversed;  // the finished pieces, last line first
    reversed.reserve(in.size());
    auto finish = [&](auto from, auto to) {
      reversed.insert(reversed.end(), std::make_reverse_iterator(to), std::make_reverse_iterator(from));
    };
    size_t pos = in.size();
    while (pos > 0) {
      TKind kind = KindOf(in[pos - 1]);
      size_t runStart = pos - 1;
      while (runStart > 0 && KindOf(in[runStart - 1]) == kind) --runStart;
      if (kind == TKind::Paired || runStart == 0 || KindOf(in[runStart - 1]) == TKind::Paired) {
        finish(in.begin() + runStart, in.begin() + pos);
        pos = runStart;
        continue;
      }
      size_t earlierStart = runStart - 1;
      while (earlierStart > 0 && KindOf(in[earlierStart - 1]) == KindOf(in[runStart - 1])) --earlierStart;
      // The earlier lines that matched nothing stay: they are the later run
      // of the next pair.
      size_t mark = reversed.size();
      size_t pending = alignPair(in, earlierStart, runStart, runStart, pos, reversed);
      std::reverse(reversed.begin() + mark, reversed.end());
      pos = earlierStart + pending;
    }
    std::reverse(reversed.begin(), reversed.end());
    return reversed;
  }

  std::vector<uint32_t> flagsOf(const std::vector<TMerged>& merged) const {
    std::vector<uint32_t> flags;
    flags.reserve(merged.size());
    for (const TMerged& m : merged) {
      uint32_t f = m.moved ? uint32_t{kDiffMoved} : 0u;
      switch (KindOf(m)) {
        case TKind::Inserted: f |= kDiffInserted | uint32_t(m.dst); break;
        case TKind::Deleted: f |= kDiffDeleted | uint32_t(m.src); break;
        case TKind::Paired:
          f |= uint32_t(m.dst);
          if (r_.Source[m.src] != r_.Destination[m.dst]) f |= kDiffChanged;
          break;
      }
      flags.push_back(f);
    }
    return flags;
  }

  const TLineCompare& r_;
  size_t ns_, nd_;
  std::vector<int32_t> srcId_, dstId_;
  size_t idCount_ = 0;
  int32_t emptyId_ = kNone;
  std::vector<int32_t> srcPartner_, dstPartner_;
  std::vector<uint32_t> srcCount_, dstCount_;
  std::vector<std::string> normalized_;  // by line, source first; only while numbering
  size_t sa_ = 0, se_ = 0, da_ = 0, de_ = 0;
};

}  // namespace

std::string NormalizeLine(std::string_view line, uint8_t flags, const TLineNormalizer& normalizer) {
  std::string out;
  NormalizeInto(out, line, flags, normalizer);
  return out;
}

uint16_t LineHash(std::string_view normalized) {
  uint16_t hash = 0;
  for (unsigned char c : normalized) {
    hash ^= c;
    hash = static_cast<uint16_t>((hash << 5) | (hash >> 11));
  }
  return hash;
}

bool TLineCompare::CompareLines() {
  size_t limit = std::min(LineLimit, kMaxCompareLines);
  if (Source.size() > limit || Destination.size() > limit)
    throw Exception(Format("The files are too long to compare: more than %d lines.", int64_t(limit)));
  Output = TComparison(*this).Run();
  return true;
}
