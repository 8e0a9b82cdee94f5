/*
 * Keeps a folder's rows in reading order, the display order of those rows, and a copy of the rows
 * laid out in that order, with the selection held as merged line ranges plus a focus line. setRows
 * clears the selection. sortBy carries the selection and focus through reading-order indexes, so
 * they stay with their rows. select normalises whatever ranges it is given. take copies the
 * selection out once for a command, and lineAfter places its return row in the list that is read
 * again.
 */
#include "folders/messageSelection.h"

#include "folders/messageFiling.h"

#include <algorithm>

void MessageSelection::setRows(std::vector<messageList::Row> rows)
{
    m_rows = std::move(rows);
    m_order = messageList::displayOrder(m_rows, m_key, m_direction);
    m_shown.clear();
    m_shown.reserve(m_rows.size());
    for (const int i : m_order)
        m_shown.push_back(m_rows[size_t(i)]);
    m_ranges.clear();
    m_focus = -1;
}

const messageList::Row *MessageSelection::row(int line) const
{
    return line >= 0 && line < count() ? &m_shown[size_t(line)] : nullptr;
}

void MessageSelection::sortBy(messageList::SortKey key, messageList::SortDirection direction)
{
    // The selected rows and the focus row by their place in reading order.
    std::vector<bool> selectedRow(m_rows.size(), false);
    // Every line in m_ranges is a valid index into m_order because select clamps ranges to
    // count().
    for (const Range &r : m_ranges)
        for (int line = r.first; line <= r.last; ++line)
            selectedRow[size_t(m_order[size_t(line)])] = true;
    const int focusRow = m_focus >= 0 ? m_order[size_t(m_focus)] : -1;

    m_key = key;
    m_direction = direction;
    m_order = messageList::displayOrder(m_rows, m_key, m_direction);
    std::vector<bool> marked(m_order.size(), false);
    int focus = -1;
    m_shown.clear();
    for (size_t line = 0; line < m_order.size(); ++line) {
        const int i = m_order[line];
        m_shown.push_back(m_rows[size_t(i)]);
        marked[line] = selectedRow[size_t(i)];
        // Matching is by reading-order index, not by row contents, so two identical rows still
        // keep their own selection and focus.
        if (i == focusRow)
            focus = int(line);
    }
    m_ranges = rangesOf(marked);
    m_focus = focus;
}

void MessageSelection::sortByHeader(messageList::SortKey key)
{
    using messageList::SortDirection;
    SortDirection direction = m_direction;
    // Clicking the key already in use reverses the direction, so Date ascending becomes Date
    // descending.
    if (key == m_key)
        direction =
            direction == SortDirection::Ascending ? SortDirection::Descending : SortDirection::Ascending;
    sortBy(key, direction);
}

void MessageSelection::select(const std::vector<Range> &ranges, int focus)
{
    std::vector<Range> kept;
    for (Range r : ranges) {
        // A reversed range such as {5,2} becomes {2,5} before clamping. With 4 lines, {-3,10}
        // becomes {0,3}, and {7,9} becomes {7,3} and is dropped.
        if (r.first > r.last)
            std::swap(r.first, r.last);
        r.first = std::max(r.first, 0);
        r.last = std::min(r.last, count() - 1);
        if (r.first <= r.last)
            kept.push_back(r);
    }
    // Sorting by start lets one pass merge the ranges: {3,4}, {0,2} and {1,1} become {0,4}.
    std::sort(kept.begin(), kept.end(), [](const Range &a, const Range &b) { return a.first < b.first; });
    m_ranges.clear();
    for (const Range &r : kept) {
        // Overlapping or adjacent: one range.
        if (!m_ranges.empty() && r.first <= m_ranges.back().last + 1)
            m_ranges.back().last = std::max(m_ranges.back().last, r.last);
        else
            m_ranges.push_back(r);
    }
    m_focus = focus >= 0 && focus < count() ? focus : -1;
}

void MessageSelection::selectOnly(int line)
{
    select({{line, line}}, line);
}

void MessageSelection::selectAll()
{
    // On an empty list the range is {0,-1}, which select drops, so nothing is selected.
    select({{0, count() - 1}}, m_focus);
}

bool MessageSelection::isSelected(int line) const
{
    // This binary search finds the first range that starts after the line. The line is selected
    // only if the range before that one reaches it, which relies on the ranges being ascending and
    // disjoint.
    const auto after = std::upper_bound(m_ranges.begin(), m_ranges.end(), line,
                                        [](int l, const Range &r) { return l < r.first; });
    return after != m_ranges.begin() && line <= std::prev(after)->last;
}

int MessageSelection::selectedCount() const
{
    int n = 0;
    for (const Range &r : m_ranges)
        n += r.last - r.first + 1;
    return n;
}

MessageSelection::Taken MessageSelection::take() const
{
    Taken taken;
    taken.lines.reserve(size_t(selectedCount()));
    for (const Range &r : m_ranges)
        for (int line = r.first; line <= r.last; ++line) {
            taken.lines.push_back(line);
            taken.rows.push_back(m_shown[size_t(line)]);
        }
    taken.focus = m_focus;
    taken.returnRow = messageFiling::returnRow(m_focus, int(taken.lines.size()));
    return taken;
}

std::optional<int> MessageSelection::lineAfter(const Taken &taken) const
{
    return messageFiling::rowToSelect(taken.returnRow, count());
}

std::vector<MessageSelection::Range> MessageSelection::rangesOf(const std::vector<bool> &marked)
{
    std::vector<Range> ranges;
    const int n = int(marked.size());
    // Each run is extended to its last marked line and k jumps past it, so marks T,T,F,T give
    // {0,1} and {3,3}.
    for (int k = 0; k < n; ++k) {
        if (!marked[size_t(k)])
            continue;
        int last = k;
        while (last + 1 < n && marked[size_t(last + 1)])
            ++last;
        ranges.push_back({k, last});
        k = last;
    }
    return ranges;
}
