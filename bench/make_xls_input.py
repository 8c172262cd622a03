#!/usr/bin/python3
# Writes the .xls input of table_import_bench: the largest table an .xls
# (BIFF8) sheet holds, 65 536 rows, in the export's columns (title B, address C,
# start E, end F; row 1 the header), and a second sheet of 65 536 rows that the
# reader does not read. Needs python3-xlwt (Debian package).
# Usage: make_xls_input.py FOLDER   (writes FOLDER/rows.xls)
import datetime
import os
import random
import sys

import xlwt

ROWS = 65536


def fill(sheet, seed):
    rng = random.Random(seed)
    base = datetime.datetime(2014, 7, 25)
    start = "2014年7月18日"
    sheet.write(0, 1, "标题")
    sheet.write(0, 2, "地址")
    sheet.write(0, 4, "开始日期")
    sheet.write(0, 5, "结束日期")
    for r in range(1, ROWS):
        end = base + datetime.timedelta(seconds=rng.randint(-2 * 86400, 8 * 86400))
        sheet.write(r, 1, "修身连衣裙")
        sheet.write(r, 2, "http://item.taobao.com/item.htm?id=%d" % (3000000 + r))
        sheet.write(r, 4, start)
        sheet.write(r, 5, "%d年%d月%d日%d时%d分%d秒" % (end.year, end.month, end.day, end.hour, end.minute,
                                                     end.second))


def main():
    book = xlwt.Workbook(encoding="utf-8")
    fill(book.add_sheet("rows"), 11)
    fill(book.add_sheet("more"), 12)
    book.save(os.path.join(sys.argv[1], "rows.xls"))


main()
