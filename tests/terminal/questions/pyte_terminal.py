# The terminal that pyte (Debian's python3-pyte) emulates, on the master side
# of a pseudo-terminal: it shows what the program writes and sends back what
# pyte answers, until the program writes the end mark; then it prints its
# screen, each row's trailing blanks and the blank rows at the bottom left
# out, and a last line "cursor COLUMN ROW" (0-based).
#   pyte_terminal.py MASTER_FD COLUMNS ROWS END_MARK
import os
import select
import sys

import pyte

fd, columns, rows, end = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4].encode()
screen = pyte.Screen(columns, rows)
stream = pyte.ByteStream(screen)
screen.write_process_input = lambda text: os.write(fd, text.encode())
seen = b""
while not seen.endswith(end):
    ready, _, _ = select.select([fd], [], [], 10)
    if not ready:
        break
    data = os.read(fd, 4096)
    if not data:
        break
    seen += data
    stream.feed(data)
shown = [row.rstrip() for row in screen.display]
while shown and not shown[-1]:
    shown.pop()
print("\n".join(shown + ["cursor %d %d" % (screen.cursor.x, screen.cursor.y)]))
