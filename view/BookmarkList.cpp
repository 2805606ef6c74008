/*
 * Keeps markers in a doubly linked list sorted by offset, plus a map from identifiers >= 0 to
 * their nodes; the nodes live in a page arena created with the first marker. Lookups start at
 * nearestTo, which picks a node among the search hint, the last found node and the two ends, and
 * firstAfter and firstAtOrAfter walk from it. link and unlink keep first_, last_ and the cached
 * pointers consistent. Every single removal goes through destroy, so count_, byId_ and the arena
 * stay in step with the list, and ShiftMarkers rewrites offsets and values in one pass after each
 * text edit.
 */
#include "view/BookmarkList.h"

#include <algorithm>
#include <new>

#include "util/DataAllocator.h"

namespace {
// Small pages: a list of a few bookmarks touches one page of 4 KiB.
constexpr size_t kNodePageSize = 0x1000;
}  // namespace

// A highlighter may keep very many nodes, so growing the node would multiply memory use.
static_assert(sizeof(TMarker) <= 48, "a marker node stays within 48 bytes");

TBookmarkList::TBookmarkList(void* owner) : owner_(owner) {}

TBookmarkList::~TBookmarkList() { ClearMarkers(); }

TMarker* TBookmarkList::nearestTo(int64_t offset) const {
  // A known node whose gap to the next node holds the offset is the answer
  // at once: offset distance says nothing about how many nodes lie between,
  // and a hint at the end of a long stretch without markers would otherwise
  // lose to a far end of the list.
  for (TMarker* known : {searchHint_, lastFound_}) {
    // Example: with markers at 10 and 50, a hint at 10 answers a lookup of 30 without any walk.
    // The last node answers for any offset at or after it.
    if (known && known->Offset <= offset && (!known->Next || known->Next->Offset > offset)) return known;
  }
  TMarker* best = nullptr;
  int64_t bestDistance = INT64_MAX;
  for (TMarker* candidate : {lastFound_, searchHint_, first_, last_}) {
    if (!candidate) continue;
    // Only distance in offset is compared, so the winner may still need a long walk when many
    // nodes lie between.
    const int64_t d = candidate->Offset > offset ? candidate->Offset - offset : offset - candidate->Offset;
    if (d < bestDistance) {
      bestDistance = d;
      best = candidate;
    }
  }
  return best;
}

TMarker* TBookmarkList::firstAtOrAfter(int64_t offset) const {
  TMarker* n = nearestTo(offset);
  if (!n) return nullptr;
  // The nearest node is already at or past the offset, so walking back finds the first of any run
  // of equal or larger offsets. Otherwise, walking forward skips the smaller ones.
  if (n->Offset >= offset) {
    while (n->Prev && n->Prev->Offset >= offset) n = n->Prev;
    return n;
  }
  while (n && n->Offset < offset) n = n->Next;
  return n;
}

// This mirrors firstAtOrAfter with strict comparisons, so nodes equal to the offset are passed
// over. Inserting before the result therefore puts a new node after all nodes at its offset.
TMarker* TBookmarkList::firstAfter(int64_t offset) const {
  TMarker* n = nearestTo(offset);
  if (!n) return nullptr;
  if (n->Offset > offset) {
    while (n->Prev && n->Prev->Offset > offset) n = n->Prev;
    return n;
  }
  while (n && n->Offset <= offset) n = n->Next;
  return n;
}

// Inserts node just before `before`, or appends it at the end when `before` is null. The prev link
// is taken from `before` (or last_) before anything is rewritten.
void TBookmarkList::link(TMarker* node, TMarker* before) {
  node->Next = before;
  node->Prev = before ? before->Prev : last_;
  if (node->Prev)
    node->Prev->Next = node;
  else
    first_ = node;
  if (before)
    before->Prev = node;
  else
    last_ = node;
}

void TBookmarkList::unlink(TMarker* node) {
  if (node->Prev)
    node->Prev->Next = node->Next;
  else
    first_ = node->Next;
  if (node->Next)
    node->Next->Prev = node->Prev;
  else
    last_ = node->Prev;
  // The cached pointers must never point at an unlinked node. The hint moves to a neighbour so
  // that lookups keep a nearby start, while the last-found pointer is simply dropped.
  if (lastFound_ == node) lastFound_ = nullptr;
  if (searchHint_ == node) searchHint_ = node->Prev ? node->Prev : node->Next;
  node->Next = node->Prev = nullptr;
}

// The destructor frees the text string; the arena then takes back the node's memory.
void TBookmarkList::destroy(TMarker* node) {
  unlink(node);
  if (node->Id >= 0) byId_.erase(node->Id);
  --count_;
  node->~TMarker();
  nodes_->Free(node);
}

TMarker* TBookmarkList::insertNew(int32_t id, int32_t value, int64_t offset) {
  // The arena is created lazily, so a list that never holds a marker allocates no pages.
  if (!nodes_) nodes_ = DsCreateDataAllocator(kNodePageSize);
  if (id >= 0) byId_.reserve(byId_.size() + 1);  // the room first: a failure leaves no stray node
  TMarker* node = new (nodes_->Alloc(sizeof(TMarker))) TMarker;
  node->Id = id;
  node->Offset = offset;
  node->Value = value;
  // firstAfter runs before the node is counted or mapped; the new node is not yet linked, so it
  // cannot be its own answer.
  link(node, firstAfter(offset));
  ++count_;
  if (id >= 0) byId_[id] = node;
  return node;
}

TMarker* TBookmarkList::SetMarker(int32_t id, int32_t value, int64_t offset) {
  TMarker* node = nullptr;
  if (id >= 0) {
    auto it = byId_.find(id);
    if (it != byId_.end()) {
      node = it->second;
      if (offset < 0) {
        destroy(node);
        return nullptr;
      }
      node->Value = value;
      // A move unlinks before searching, so the node cannot be found as its own neighbour; it is
      // then relinked after every other node at the new offset.
      if (node->Offset != offset) {
        unlink(node);
        node->Offset = offset;
        link(node, firstAfter(offset));
      }
    } else if (offset >= 0) {
      node = insertNew(id, value, offset);
    }
  } else {
    if (offset < 0) {
      // For negative identifiers, a negative offset removes every marker carrying the identifier,
      // not just one.
      RemoveMarker(id, -1);
      return nullptr;
    }
    // A marker with this identifier at exactly this offset is updated in place; otherwise a
    // further marker with the same identifier is added.
    node = FindMarker(id, offset);
    if (node)
      node->Value = value;
    else
      node = insertNew(id, value, offset);
  }
  if (node) lastFound_ = node;
  return node;
}

TMarker* TBookmarkList::FindMarker(int32_t id, int64_t offset) {
  if (id >= 0) {
    auto it = byId_.find(id);
    if (it == byId_.end()) return nullptr;
    lastFound_ = it->second;
    return it->second;
  }
  // Without an offset, a negative identifier can only be found by a linear scan from the first
  // node.
  if (offset < 0) {
    for (TMarker* n = first_; n; n = n->Next)
      if (n->Id == id) return lastFound_ = n;
    return nullptr;
  }
  // Only the run of nodes sitting exactly at the offset is searched.
  for (TMarker* n = firstAtOrAfter(offset); n && n->Offset == offset; n = n->Next)
    if (n->Id == id) return lastFound_ = n;
  return nullptr;
}

bool TBookmarkList::GetMarker(int32_t id, int64_t& offset, int32_t& value) {
  // The caller's offset serves as the lookup offset for negative identifiers, and is overwritten
  // with the marker's own offset on success.
  TMarker* n = FindMarker(id, offset);
  if (!n) return false;
  offset = n->Offset;
  value = n->Value;
  return true;
}

void TBookmarkList::SetMarkerSticky(TMarker* marker, bool sticky) {
  if (!marker) return;
  if (sticky)
    marker->Flags |= TMarker::mfSticky;
  else
    marker->Flags &= ~TMarker::mfSticky;
}

void TBookmarkList::RemoveMarker(int32_t id, int64_t offset) {
  if (id >= 0) {
    auto it = byId_.find(id);
    if (it != byId_.end() && (offset < 0 || it->second->Offset == offset)) destroy(it->second);
    return;
  }
  TMarker* n = offset < 0 ? first_ : firstAtOrAfter(offset);
  // The successor is saved before destroy, which clears the node's links.
  while (n && (offset < 0 || n->Offset == offset)) {
    TMarker* next = n->Next;
    if (n->Id == id) destroy(n);
    n = next;
  }
}

void TBookmarkList::RemoveMarkers(const std::vector<int32_t>& ids) {
  // The cost is the list length times the size of ids, as each node is checked against the whole
  // vector.
  for (TMarker* n = first_; n;) {
    TMarker* next = n->Next;
    if (std::find(ids.begin(), ids.end(), n->Id) != ids.end()) destroy(n);
    n = next;
  }
}

void TBookmarkList::ClearMarkers() {
  // Detach everything first so that the list is empty whatever happens next.
  TMarker* n = first_;
  first_ = last_ = lastFound_ = searchHint_ = nullptr;
  count_ = 0;
  byId_.clear();
  // Only destructors run here (they free marker texts); the nodes' memory goes back all at once
  // when the arena is reset below.
  while (n) {
    TMarker* next = n->Next;
    n->~TMarker();
    n = next;
  }
  nodes_.reset();
}

void TBookmarkList::ShiftMarkers(int64_t delta, int64_t offset) {
  if (delta == 0) return;
  // Example: deleting 5 at offset 10 (delta -5) gives deletedEnd 15. A marker at 8 with value 4
  // (end 12) loses overlap 12 - 10 = 2 and keeps value 2. A marker with identifier >= 0 at 12 with
  // value 6 (end 18) loses 15 - 12 = 3 and moves to 10. A marker at 20 moves to 15.
  const int64_t deletedEnd = delta < 0 ? offset - delta : offset;
  for (TMarker* n = first_; n;) {
    TMarker* next = n->Next;
    const int64_t end = n->End();
    // A marker with a non-positive value before the change has End() == Offset, so it is skipped
    // here and never enters the growing branch.
    if (end < offset || (end == offset && n->Sticky())) {
      n = next;
      continue;
    }
    if (n->Offset < offset) {
      if (delta > 0) {
        // Inserting 3 at 10 grows a marker at 8 with value 4 to 7; the sum is clamped at
        // INT32_MAX.
        if (n->Value > 0) n->Value = static_cast<int32_t>(std::min<int64_t>(int64_t{n->Value} + delta, INT32_MAX));
      } else {
        const int64_t overlap = std::min(end, deletedEnd) - offset;
        if (overlap > 0) n->Value -= static_cast<int32_t>(overlap);
      }
    } else if (delta > 0) {
      n->Offset += delta;
    } else if (n->Offset < deletedEnd) {
      if (n->Id < 0) {
        destroy(n);
        n = next;
        continue;
      }
      const int64_t overlap = std::min(end, deletedEnd) - n->Offset;
      if (overlap > 0 && n->Value > 0) n->Value -= static_cast<int32_t>(overlap);
      n->Offset = offset;
    } else {
      n->Offset += delta;
    }
    n = next;
  }
}

int32_t TBookmarkList::FindMarkerBefore(int64_t& offset, const std::vector<int32_t>& ids) {
  TMarker* n = firstAfter(offset);
  // The node before the first one after the offset is the last node at or before it. When no node
  // lies after the offset, the search starts at the end.
  n = n ? n->Prev : last_;
  for (; n; n = n->Prev) {
    if (std::find(ids.begin(), ids.end(), n->Id) != ids.end()) {
      lastFound_ = n;
      offset = n->Offset;
      return n->Id;
    }
  }
  return -1;
}

int32_t TBookmarkList::FindMarkerInRange(int64_t& offset, int32_t lowId, int32_t& value,
                                         int32_t highId, int64_t limit) {
  // A negative starting offset is treated as 0.
  for (TMarker* n = firstAtOrAfter(std::max<int64_t>(offset, 0)); n; n = n->Next) {
    if (limit >= 0 && n->Offset > limit) break;
    if (n->Id >= lowId && n->Id <= highId) {
      lastFound_ = n;
      offset = n->Offset;
      value = n->Value;
      return n->Id;
    }
  }
  offset = -1;
  return -1;
}

void TBookmarkList::EnumMarkers(const TEnumMarkerProc& proc) const {
  for (TMarker* n = first_; n;) {
    TMarker* next = n->Next;  // the callback may not remove others, but may look
    if (!proc(n->Id, n->Offset, n->Text.str(), n->Value)) break;
    n = next;
  }
}

void TBookmarkList::SetSearchHint(int64_t offset) {
  TMarker* after = firstAtOrAfter(offset);
  // The hint is the node just before the first one at or after the offset; it falls back to that
  // node itself when it is first, or to last_ when none lies at or after.
  searchHint_ = after ? (after->Prev ? after->Prev : after) : last_;
}

int32_t TBookmarkList::NewSavedStateBase() {
  // Wrapping before next exceeds kSavedStateIdLimit - kSavedStateIdCount keeps base + 3 below the
  // limit. Example: the first call answers 4097, the next 4101.
  if (nextSavedStateBase_ > kSavedStateIdLimit - kSavedStateIdCount)
    nextSavedStateBase_ = kSavedStateFirstId;
  const int32_t base = nextSavedStateBase_;
  nextSavedStateBase_ += kSavedStateIdCount;
  return base;
}
