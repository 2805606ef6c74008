#pragma once
// The line index of a text: for every line its start offset and an item
// (the buffer's line record), kept so that no edit costs work proportional
// to the number of lines, wherever it happens.
//
// Lines are grouped in blocks of about kBlockLines. A block keeps the items
// and the starts of its lines, the starts relative to its own start; the
// blocks' starts form a TStepPartition, whose pending step makes a change of
// one block's length cheap. A change of one line's length therefore rewrites
// at most a block of local starts plus the block starts between the last
// change and this one, and inserting or removing a line moves at most a
// block of entries: O(kBlockLines + blocks) in the worst case, O(kBlockLines)
// while typing at one place. Many lines changed at once (replace all) move
// each block's starts once: ShiftLines. A run of lines inserted at once (a
// paste) is built in blocks beforehand, which enter the index as they are:
// O(lines + kBlockLines + blocks). Reading a start or an item costs a binary
// search over the blocks.
//
// The blocks live in an arena of the index's own, whose large regions the
// system may back with huge pages: a 100 MB text has an index of some 30 MB,
// which would otherwise cost a page fault for every 4 KiB on a load and a
// free for every block when the text goes.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "textbuf/StepPartition.h"
#include "util/DataAllocator.h"

// Makes room for `extra` more elements, growing geometrically, so that the
// insertions that follow cannot fail half-way.
template <class Vector>
void ReserveMore(Vector& v, size_t extra) {
  if (v.capacity() - v.size() < extra) v.reserve(std::max(v.size() + extra, 2 * v.capacity()));
}

// Hands out the memory of an arena to a standard container.
template <class T>
struct TArenaAllocator {
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  explicit TArenaAllocator(TDataAllocator* arena) noexcept : arena(arena) {}
  template <class U>
  TArenaAllocator(const TArenaAllocator<U>& other) noexcept : arena(other.arena) {}

  T* allocate(size_t n) { return static_cast<T*>(arena->Alloc(n * sizeof(T))); }
  void deallocate(T* p, size_t) noexcept { arena->Free(p); }
  template <class U>
  bool operator==(const TArenaAllocator<U>& other) const noexcept {
    return arena == other.arena;
  }

  TDataAllocator* arena;
};

// A change of one line's length, for TLineIndex::ShiftLines.
struct TLineShift {
  int32_t Line = 0;
  int32_t Delta = 0;
};

template <class Item>
class TLineIndex {
  using Starts = std::vector<int32_t, TArenaAllocator<int32_t>>;
  using Items = std::vector<Item, TArenaAllocator<Item>>;

public:
  static constexpr int32_t kBlockLines = 1024;
  static constexpr size_t kArenaPageSize = 0x10000;

  // New lines made before they enter the index (InsertRun), kept in blocks
  // of the index's own shape so that they enter without being copied. A run
  // belongs to the index that made it and must not outlive its Clear.
  class TRun {
  public:
    int32_t Count() const { return count_; }
    int32_t Length() const { return length_; }
    // Appends a line; raises std::bad_alloc when there is no room, and then
    // holds the lines it held before.
    void Add(int32_t length, Item item) {
      if (starts_.empty() || starts_.back().size() >= static_cast<size_t>(kBlockLines)) {
        ReserveMore(lengths_, 1);
        ReserveMore(starts_, 1);
        ReserveMore(items_, 1);
        Starts starts{TArenaAllocator<int32_t>(arena_)};
        Items items{TArenaAllocator<Item>(arena_)};
        starts.reserve(kBlockLines);
        items.reserve(kBlockLines);
        starts_.push_back(std::move(starts));
        items_.push_back(std::move(items));
        lengths_.push_back(0);
      }
      starts_.back().push_back(lengths_.back());
      items_.back().push_back(std::move(item));
      lengths_.back() += length;
      length_ += length;
      ++count_;
    }
    // The last line's length changes by delta.
    void GrowLast(int32_t delta) {
      assert(count_ > 0);
      lengths_.back() += delta;
      length_ += delta;
    }
    Item& Last() {
      assert(count_ > 0);
      return items_.back().back();
    }
    template <class F>
    void ForEach(F&& f) const {
      for (const Items& block : items_)
        for (const Item& item : block) f(item);
    }

  private:
    friend class TLineIndex;
    explicit TRun(TDataAllocator* arena) : arena_(arena) {}
    void clear() {
      starts_.clear();
      items_.clear();
      lengths_.clear();
      count_ = length_ = 0;
    }

    TDataAllocator* arena_;
    std::vector<Starts> starts_;   // per block: its lines' starts, relative
    std::vector<Items> items_;     // per block: its lines' items
    std::vector<int32_t> lengths_; // per block: its length
    int32_t count_ = 0;
    int32_t length_ = 0;
  };

  int32_t Count() const { return count_; }
  int32_t Total() const { return blocks_.Total(); }

  // The start of a line, 0 <= line <= Count(); Start(Count()) is the total.
  int32_t Start(int32_t line) const {
    assert(line >= 0 && line <= count_);
    if (line == count_) return Total();
    const int32_t b = blockOf(line);
    return blocks_.Start(b) + local_[static_cast<size_t>(b)][static_cast<size_t>(line - firsts_[static_cast<size_t>(b)])];
  }
  int32_t Length(int32_t line) const { return Start(line + 1) - Start(line); }

  Item& At(int32_t line) {
    assert(line >= 0 && line < count_);
    const int32_t b = blockOf(line);
    return items_[static_cast<size_t>(b)][static_cast<size_t>(line - firsts_[static_cast<size_t>(b)])];
  }
  const Item& At(int32_t line) const { return const_cast<TLineIndex*>(this)->At(line); }

  // Calls f(item) for every line in order.
  template <class F>
  void ForEach(F&& f) const {
    for (const auto& block : items_)
      for (const Item& item : block) f(item);
  }
  // Calls f(item) for the lines first .. last in order; O(1) per line.
  template <class F>
  void ForEachIn(int32_t first, int32_t last, F&& f) const {
    if (first < 0) first = 0;
    if (last >= count_) last = count_ - 1;
    if (first > last) return;
    size_t b = static_cast<size_t>(blockOf(first));
    size_t i = static_cast<size_t>(first - firsts_[b]);
    for (int32_t line = first; line <= last; ++line) {
      while (i >= items_[b].size()) {
        ++b;
        i = 0;
      }
      f(items_[b][i++]);
    }
  }

  // Empties the index and gives its memory back.
  void Clear() {
    blocks_.Clear();
    std::vector<Starts>().swap(local_);
    std::vector<Items>().swap(items_);
    std::vector<int32_t>().swap(firsts_);
    count_ = 0;
    arena_ = DsCreateDataAllocator(kArenaPageSize);
  }
  void Reserve(int32_t lines) {
    const auto blocks = static_cast<size_t>(lines / kBlockLines + 1);
    local_.reserve(blocks);
    items_.reserve(blocks);
    firsts_.reserve(blocks);
    blocks_.Reserve(static_cast<int32_t>(blocks));
  }

  // Appends a line of the given length after the last one.
  void AppendLine(int32_t length, Item item) {
    if (local_.empty() || local_.back().size() >= static_cast<size_t>(kBlockLines)) {
      Starts starts{allocator<int32_t>()};
      Items items{allocator<Item>()};
      starts.reserve(kBlockLines);
      items.reserve(kBlockLines);
      starts.push_back(0);
      items.push_back(std::move(item));
      ReserveMore(local_, 1);
      ReserveMore(items_, 1);
      ReserveMore(firsts_, 1);
      blocks_.AppendLine(length);
      local_.push_back(std::move(starts));
      items_.push_back(std::move(items));
      firsts_.push_back(count_);
    } else {
      const int32_t last = static_cast<int32_t>(local_.size()) - 1;
      local_.back().push_back(blocks_.Length(last));
      items_.back().push_back(std::move(item));
      blocks_.Shift(last, length);
    }
    ++count_;
  }

  // The length of a line changes by delta: every later start moves.
  void Shift(int32_t line, int32_t delta) {
    assert(line >= 0 && line < count_);
    if (delta == 0) return;
    const int32_t b = blockOf(line);
    Starts& starts = local_[static_cast<size_t>(b)];
    int32_t* p = starts.data();
    const auto n = static_cast<int32_t>(starts.size());
    for (int32_t i = line - firsts_[static_cast<size_t>(b)] + 1; i < n; ++i) p[i] += delta;
    blocks_.Shift(b, delta);
  }

  // Many lines' lengths change at once, as Shift for each of them would
  // change them; the lines ascend (a line may come more than once). One
  // pass: every local start of a block from its first changed line on moves
  // once, by the sum of the changes before it, and the block's length
  // changes once: O(shifts + kBlockLines per block touched + blocks).
  void ShiftLines(std::span<const TLineShift> shifts) {
    size_t i = 0;
    while (i < shifts.size()) {
      assert(shifts[i].Line >= 0 && shifts[i].Line < count_);
      assert(i == 0 || shifts[i - 1].Line <= shifts[i].Line);
      const int32_t b = blockOf(shifts[i].Line);
      const int32_t first = firsts_[static_cast<size_t>(b)];
      const int32_t size = blockSize(b);
      int32_t* starts = local_[static_cast<size_t>(b)].data();
      int32_t moved = 0;  // the sum of this block's changes so far
      for (; i < shifts.size() && shifts[i].Line < first + size; ++i) {
        moved += shifts[i].Delta;
        // The starts after this line up to the next changed line's own.
        const bool nextHere = i + 1 < shifts.size() && shifts[i + 1].Line < first + size;
        const int32_t to = nextHere ? shifts[i + 1].Line - first + 1 : size;
        if (moved != 0)
          for (int32_t k = shifts[i].Line - first + 1; k < to; ++k) starts[k] += moved;
      }
      blocks_.Shift(b, moved);
    }
  }

  // Splits the text before `line` at the offset start: a new line begins
  // there and the old line `line` (if any) becomes line + 1. start must lie
  // between Start(line - 1) and Start(line); line may be Count().
  void InsertLine(int32_t line, int32_t start, Item item) {
    assert(line >= 1 && line <= count_);
    const int32_t b = blockOf(line - 1);
    Starts& starts = local_[static_cast<size_t>(b)];
    const int32_t k = line - firsts_[static_cast<size_t>(b)];
    starts.insert(starts.begin() + k, start - blocks_.Start(b));
    Items& items = items_[static_cast<size_t>(b)];
    items.insert(items.begin() + k, std::move(item));
    ++count_;
    for (size_t i = static_cast<size_t>(b) + 1; i < firsts_.size(); ++i) ++firsts_[i];
    if (starts.size() > static_cast<size_t>(2 * kBlockLines)) splitBlock(b);
  }

  // A run for InsertRun, in this index's memory.
  TRun NewRun() { return TRun(arena_.get()); }

  // Inserts the run's lines before `line`, 1 <= line <= Count(): they become
  // lines line .. line + run.Count() - 1, the old line `line` (if any)
  // follows them, and every later start moves by the run's length. The run
  // is left empty. When there is no room, nothing has changed and the run
  // keeps its lines. O(run lines copied at most once + kBlockLines + blocks):
  // a run of more than a block enters as blocks of its own.
  void InsertRun(int32_t line, TRun& run) {
    assert(line >= 1 && line <= count_ && run.arena_ == arena_.get());
    if (run.count_ == 0) return;
    if (run.count_ <= kBlockLines)
      insertInBlock(line, run);
    else
      insertAsBlocks(line, run);
    count_ += run.count_;
    run.clear();
  }

  // Removes the line boundaries first .. first + count - 1, with their
  // items: those lines are merged into line first - 1, whose length grows
  // by theirs.
  void RemoveLines(int32_t first, int32_t count) {
    assert(first >= 1 && count >= 0 && first + count <= count_);
    if (count == 0) return;
    const int32_t end = first + count;
    // From the last block concerned back to the first, so that the blocks
    // still to be handled keep their numbers.
    for (int32_t b = blockOf(end - 1); b >= 0 && firsts_[static_cast<size_t>(b)] + blockSize(b) > first; --b) {
      const int32_t fb = firsts_[static_cast<size_t>(b)];
      const int32_t from = std::max(first, fb) - fb;
      const int32_t to = std::min(end, fb + blockSize(b)) - fb;
      Starts& starts = local_[static_cast<size_t>(b)];
      Items& items = items_[static_cast<size_t>(b)];
      if (from > 0) {
        starts.erase(starts.begin() + from, starts.begin() + to);
        items.erase(items.begin() + from, items.begin() + to);
      } else if (to < blockSize(b)) {
        // The block's first lines join the previous block's last line: the
        // block now starts at its first remaining line.
        const int32_t moved = starts[static_cast<size_t>(to)];
        starts.erase(starts.begin(), starts.begin() + to);
        items.erase(items.begin(), items.begin() + to);
        for (int32_t& s : starts) s -= moved;
        blocks_.Shift(b - 1, moved);
        blocks_.Shift(b, -moved);
      } else {
        blocks_.RemoveLines(b, 1);
        local_.erase(local_.begin() + b);
        items_.erase(items_.begin() + b);
        firsts_.erase(firsts_.begin() + b);
      }
    }
    count_ -= count;
    renumberFrom(std::max(0, blockOf(first - 1)));
  }

  // The line holding offset: Start(line) <= offset < Start(line + 1); an
  // offset at or past the total gives the last line.
  int32_t LineOf(int32_t offset) const {
    assert(count_ > 0);
    // The last block that starts at or before the offset and has lines
    // there (a block may be empty when it holds just an empty last line).
    const int32_t b = blocks_.LineOf(offset);
    return firsts_[static_cast<size_t>(b)] + static_cast<int32_t>(localLineOf(b, offset - blocks_.Start(b), 0));
  }

  // Finds the lines holding ascending offsets, as LineOf does, walking on
  // from the line found last: a line a few lines further in the same block
  // costs a few steps, anything else a binary search. The index must not
  // change while a seek is used.
  class TSeek {
  public:
    explicit TSeek(const TLineIndex& index) : index_(index) {}
    // The line holding offset; offset is not below the one asked last.
    int32_t LineOf(int32_t offset) {
      assert(index_.count_ > 0);
      if (block_ >= 0 && offset < blockEnd_ && offset >= Start()) {
        line_ = index_.localLineOf(block_, offset - blockStart_, line_);
      } else {
        block_ = index_.blocks_.LineOf(offset);
        blockStart_ = index_.blocks_.Start(block_);
        blockEnd_ = blockStart_ + index_.blocks_.Length(block_);
        line_ = index_.localLineOf(block_, offset - blockStart_, 0);
      }
      return index_.firsts_[static_cast<size_t>(block_)] + static_cast<int32_t>(line_);
    }
    // The start and the item of the line found last.
    int32_t Start() const { return blockStart_ + index_.local_[static_cast<size_t>(block_)][line_]; }
    const Item& At() const { return index_.items_[static_cast<size_t>(block_)][line_]; }

  private:
    const TLineIndex& index_;
    int32_t block_ = -1;
    size_t line_ = 0;  // in the block
    int32_t blockStart_ = 0, blockEnd_ = 0;
  };

  // Bytes held by the index.
  size_t MemoryUsed() const {
    return arena_->BytesReserved() + (local_.capacity() + items_.capacity()) * sizeof(Starts) +
           firsts_.capacity() * sizeof(int32_t) + blocks_.Capacity() * sizeof(int32_t);
  }

private:
  template <class T>
  TArenaAllocator<T> allocator() const {
    return TArenaAllocator<T>(arena_.get());
  }

  // The last line of block b whose local start is at or before rel,
  // looking from line `from` of the block on (its start at or before rel):
  // a few steps first, as the next match is often a line or two away.
  size_t localLineOf(int32_t b, int32_t rel, size_t from) const {
    const Starts& starts = local_[static_cast<size_t>(b)];
    const size_t n = starts.size();
    constexpr size_t kSteps = 4;
    for (size_t step = 0; step < kSteps; ++step) {
      if (from + 1 >= n || starts[from + 1] > rel) return from;
      ++from;
    }
    return static_cast<size_t>(std::upper_bound(starts.begin() + static_cast<long>(from), starts.end(), rel) -
                               starts.begin()) - 1;
  }

  int32_t blockSize(int32_t b) const { return static_cast<int32_t>(local_[static_cast<size_t>(b)].size()); }

  int32_t blockOf(int32_t line) const {
    size_t lo = 0, hi = firsts_.size() - 1;
    while (lo < hi) {
      const size_t mid = lo + (hi - lo + 1) / 2;
      if (firsts_[mid] <= line)
        lo = mid;
      else
        hi = mid - 1;
    }
    return static_cast<int32_t>(lo);
  }

  void renumberFrom(int32_t b) {
    for (size_t i = static_cast<size_t>(b) + 1; i < firsts_.size(); ++i)
      firsts_[i] = firsts_[i - 1] + static_cast<int32_t>(local_[i - 1].size());
  }

  // A run of at most a block: its entries go into the block that holds
  // line - 1, which is split when it grows past 2 * kBlockLines lines.
  void insertInBlock(int32_t line, TRun& run) {
    const Starts& runStarts = run.starts_.front();
    Items& runItems = run.items_.front();
    const int32_t b = blockOf(line - 1);
    Starts& starts = local_[static_cast<size_t>(b)];
    Items& blockItems = items_[static_cast<size_t>(b)];
    // The room first: when there is none, nothing has changed.
    starts.reserve(starts.size() + runStarts.size());
    blockItems.reserve(blockItems.size() + runItems.size());
    const auto k = static_cast<size_t>(line - firsts_[static_cast<size_t>(b)]);
    const int32_t start = k < starts.size() ? starts[k] : blocks_.Length(b);
    const int32_t added = run.length_;
    for (size_t i = k; i < starts.size(); ++i) starts[i] += added;
    const auto fresh = starts.insert(starts.begin() + static_cast<long>(k), runStarts.size(), 0);
    for (size_t i = 0; i < runStarts.size(); ++i) fresh[static_cast<long>(i)] = start + runStarts[i];
    blockItems.insert(blockItems.begin() + static_cast<long>(k), std::make_move_iterator(runItems.begin()),
                      std::make_move_iterator(runItems.end()));
    blocks_.Shift(b, added);
    for (size_t i = static_cast<size_t>(b) + 1; i < firsts_.size(); ++i) firsts_[i] += run.count_;
    if (starts.size() <= static_cast<size_t>(2 * kBlockLines)) return;
    try {
      splitBlock(b);
    } catch (const std::bad_alloc&) {
      // The lines are in: one large block reads and edits correctly, only
      // slower, and the next insertion into it splits it again.
    }
  }

  // A longer run: the block that holds line - 1 keeps its lines up to it,
  // the run's blocks follow it, and its lines from `line` on join the run's
  // last block.
  void insertAsBlocks(int32_t line, TRun& run) {
    const int32_t b = blockOf(line - 1);
    const auto k = static_cast<size_t>(line - firsts_[static_cast<size_t>(b)]);
    const size_t newBlocks = run.starts_.size();
    // The room first: when there is none, nothing has changed.
    ReserveMore(local_, newBlocks);
    ReserveMore(items_, newBlocks);
    ReserveMore(firsts_, newBlocks);
    blocks_.Reserve(blocks_.Count() + static_cast<int32_t>(newBlocks));
    std::vector<int32_t> cuts(newBlocks);
    Starts& starts = local_[static_cast<size_t>(b)];
    Items& items = items_[static_cast<size_t>(b)];
    Starts& lastStarts = run.starts_.back();
    Items& lastItems = run.items_.back();
    lastStarts.reserve(lastStarts.size() + (starts.size() - k));
    lastItems.reserve(lastItems.size() + (starts.size() - k));

    const int32_t blockLength = blocks_.Length(b);
    const int32_t kept = k < starts.size() ? starts[k] : blockLength;
    const int32_t base = run.lengths_.back();
    for (size_t i = k; i < starts.size(); ++i) {
      lastStarts.push_back(base + starts[i] - kept);
      lastItems.push_back(std::move(items[i]));
    }
    run.lengths_.back() += blockLength - kept;
    starts.erase(starts.begin() + static_cast<long>(k), starts.end());
    items.erase(items.begin() + static_cast<long>(k), items.end());

    // Block b takes the run's length, and is then cut where its blocks begin.
    blocks_.Shift(b, run.length_);
    int32_t cut = blocks_.Start(b) + kept;
    for (size_t i = 0; i < newBlocks; ++i) {
      cuts[i] = cut;
      cut += run.lengths_[i];
    }
    blocks_.InsertLines(b + 1, cuts);
    for (size_t i = static_cast<size_t>(b) + 1; i < firsts_.size(); ++i) firsts_[i] += run.count_;
    const auto at = static_cast<long>(b) + 1;
    const auto fresh = firsts_.insert(firsts_.begin() + at, newBlocks, 0);
    int32_t first = line;
    for (size_t i = 0; i < newBlocks; ++i) {
      fresh[static_cast<long>(i)] = first;
      first += static_cast<int32_t>(run.starts_[i].size());
    }
    local_.insert(local_.begin() + at, std::make_move_iterator(run.starts_.begin()),
                  std::make_move_iterator(run.starts_.end()));
    items_.insert(items_.begin() + at, std::make_move_iterator(run.items_.begin()),
                  std::make_move_iterator(run.items_.end()));
  }

  // Cuts a block grown past 2 * kBlockLines lines into blocks of
  // kBlockLines to 2 * kBlockLines lines; the later blocks move once.
  void splitBlock(int32_t b) {
    const size_t size = local_[static_cast<size_t>(b)].size();
    const size_t pieces = size / kBlockLines;
    // Room for the new blocks before anything moves: when there is none,
    // the block stays as it was.
    local_.reserve(local_.size() + pieces - 1);
    items_.reserve(items_.size() + pieces - 1);
    firsts_.reserve(firsts_.size() + pieces - 1);
    Starts& starts = local_[static_cast<size_t>(b)];
    Items& items = items_[static_cast<size_t>(b)];
    std::vector<Starts> tails;
    std::vector<Items> tailItems;
    tails.reserve(pieces - 1);
    tailItems.reserve(pieces - 1);
    std::vector<int32_t> cuts(pieces - 1), firsts(pieces - 1);
    for (size_t j = 1; j < pieces; ++j) {
      const auto from = static_cast<long>(size * j / pieces), to = static_cast<long>(size * (j + 1) / pieces);
      const int32_t cut = starts[static_cast<size_t>(from)];
      Starts& tail = tails.emplace_back(starts.begin() + from, starts.begin() + to, allocator<int32_t>());
      for (int32_t& s : tail) s -= cut;
      // Copied: a failure leaves the block whole.
      tailItems.emplace_back(items.begin() + from, items.begin() + to, allocator<Item>());
      cuts[j - 1] = blocks_.Start(b) + cut;
      firsts[j - 1] = firsts_[static_cast<size_t>(b)] + static_cast<int32_t>(from);
    }
    blocks_.InsertLines(b + 1, cuts);
    const size_t head = size / pieces;
    starts.erase(starts.begin() + static_cast<long>(head), starts.end());
    items.erase(items.begin() + static_cast<long>(head), items.end());
    local_.insert(local_.begin() + b + 1, std::make_move_iterator(tails.begin()), std::make_move_iterator(tails.end()));
    items_.insert(items_.begin() + b + 1, std::make_move_iterator(tailItems.begin()),
                  std::make_move_iterator(tailItems.end()));
    firsts_.insert(firsts_.begin() + b + 1, firsts.begin(), firsts.end());
  }

  // Declared first, so that the blocks go before their memory does.
  std::unique_ptr<TDataAllocator> arena_ = DsCreateDataAllocator(kArenaPageSize);
  TStepPartition blocks_;     // the blocks' starts
  std::vector<Starts> local_; // per block: its lines' starts, relative
  std::vector<Items> items_;  // per block: its lines' items
  std::vector<int32_t> firsts_; // per block: its first line
  int32_t count_ = 0;
};
