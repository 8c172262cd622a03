// How the result table's cells compare when a view sorts by a column, and the
// tab-separated text of rows that a copy puts on the clipboard. Numbers
// (序号, 剩余分钟, 当前销量, 剩余库存, 商品售价) compare as numbers, the two date
// columns as dates of the table's own text form ("2026年12月12日15时44分1秒"),
// everything else by its GBK bytes (which orders the common characters by their
// reading). Empty cells come first in ascending order. The table itself is never
// reordered: a view sorts its own rows. Pure functions; any thread.
#pragma once

#include "table/result_table.h"

#include <string>
#include <string_view>
#include <vector>

namespace shelfwatch::table {

// Negative, zero or positive as cell `a` sorts before, with or after cell `b`
// of the same column (GBK texts).
int compareCells(int column, std::string_view a, std::string_view b);

// The rows (table row numbers, in the order given) as lines of tab-separated
// cells, each line ending in "\n". Tabs and line breaks inside a cell become
// one space each, so every row stays one line of exactly the table's columns.
std::string tabSeparatedRows(const ResultTable& table, const std::vector<int>& rows);

}  // namespace shelfwatch::table
