#pragma once
// What the message manager's list shows, without its widgets: the rows of the folder listed (in
// reading order and in the order of the Sort menu), the sort key and direction, and the
// selection as ranges of lines with the focus line (the one the view and the one-message
// commands act on). The window shows it and hands the user's clicks in; a command takes the
// selection once, when it starts, and works on what it took.
//
// Lines count in display order from 0 (the list's top line).
#include "folders/messageList.h"

#include <optional>
#include <vector>

class MessageSelection
{
public:
    // Lines first..last, both included.
    struct Range {
        int first = 0;
        int last = 0;
        bool operator==(const Range &) const = default;
    };

    // The selection as a command takes it.
    struct Taken {
        std::vector<int> lines;             // the selected lines, top first
        std::vector<messageList::Row> rows; // their rows, in the same order
        int focus = -1;                     // the focus line (selected or not); -1: none
        // The line a filing command selects again once its rows have gone: the focus line when
        // one line is selected, else the top of a block of selected lines ending at the focus.
        // May lie outside the list that is left.
        int returnRow = 0;
        bool operator==(const Taken &) const = default;
    };

    // ---- Rows and their order ----

    // The rows of a new listing, in reading order, put in the order of the sort key and
    // direction; nothing is selected and there is no focus.
    void setRows(std::vector<messageList::Row> rows);
    int count() const { return int(m_shown.size()); }
    // The rows in display order.
    const std::vector<messageList::Row> &rows() const { return m_shown; }
    // The row of a line; nullptr outside the list.
    const messageList::Row *row(int line) const;

    messageList::SortKey sortKey() const { return m_key; }
    messageList::SortDirection sortDirection() const { return m_direction; }
    // Puts the rows in another order; every selected row stays selected and the focus stays on
    // its row, wherever they now stand.
    void sortBy(messageList::SortKey key, messageList::SortDirection direction);
    // A column header: the key in use reverses the order, another key keeps the direction.
    void sortByHeader(messageList::SortKey key);

    // ---- Selection ----

    // Selects exactly the lines of the ranges (overlapping, adjacent or unordered ranges are
    // merged; lines outside the list are dropped) with the focus on a line (-1, or a line
    // outside the list: none).
    void select(const std::vector<Range> &ranges, int focus);
    // One line selected, and the focus on it.
    void selectOnly(int line);
    // Every line selected; the focus stays.
    void selectAll();
    // Ascending, disjoint ranges with a gap between any two.
    const std::vector<Range> &ranges() const { return m_ranges; }
    int focus() const { return m_focus; }
    bool isSelected(int line) const;
    int selectedCount() const;
    // The selection and its rows, read once for a command.
    Taken take() const;
    // The line selected once a command's rows have gone and the list was read again: its
    // return row, the last line when that lies past the end, the first when it lies above the
    // top; none for an empty list.
    std::optional<int> lineAfter(const Taken &taken) const;

    // The runs of marked lines, as ranges.
    static std::vector<Range> rangesOf(const std::vector<bool> &marked);

private:
    std::vector<messageList::Row> m_rows;  // reading order
    std::vector<int> m_order;              // display line -> index into m_rows
    std::vector<messageList::Row> m_shown; // display order
    messageList::SortKey m_key = messageList::SortKey::Date;
    messageList::SortDirection m_direction = messageList::SortDirection::Ascending;
    std::vector<Range> m_ranges;
    int m_focus = -1;
};
