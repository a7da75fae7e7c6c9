#!/usr/bin/python3
"""How xterm draws the cell view's half blocks in each font asked for.

   scripts/terminal-fonts.py VIF-INTRO 'JetBrains Mono:12' 'DejaVu Sans Mono:16' 'Px IBM VGA8:pixelsize=16:0' ...

Each FONT:SIZE (SIZE in points; 0: the font as named, a pixel size in it; `fixed:0` is
xterm's own default) plays the show in an 80x50 xterm on an X server of its own (Xvfb), reads
the window back 13 s in, when the picture stands still under the running sign, and compares
every half-block cell of the picture (rows other than the title, the sign and the prompt) with
what it must look like: its top half one colour, its bottom half the other (the middle line of
an odd cell height is not counted). Prints one JSON line a font: the cell size, how many of the
half-block cells show a wrong pixel, and the share of their pixels that are wrong. Seams (a
glyph a line short of its cell) show as a few per cent in every cell, a missing glyph as about
half, a glyph drawn in a box of its own as more. The screenshots stay in $TMPDIR.
Needs Xvfb, xterm, xdotool, ImageMagick and python3-pyte.
"""
import json, os, subprocess, sys, tempfile, time

import pyte

SHOT_AT_S = 13  # the sign runs from about 3 s to 18 s; the picture around it stands still


def expected_cells(program, workdir):
    """The picture's half-block cells as the show draws them 12 s in: (x, y, top, bottom)."""
    cast = os.path.join(workdir, 'reference.cast')
    subprocess.run([program, '--headless', '--key', '40000:\\r', '--record', cast], check=True)
    screen = pyte.Screen(80, 50)
    stream = pyte.Stream(screen)
    for line in open(cast).read().splitlines()[1:]:
        t, kind, data = json.loads(line)
        if t > 12.0:
            break
        stream.feed(data)
    cells = []
    for y in range(50):
        if y in (3, 22, 45):  # the title, the sign, the prompt: they change
            continue
        for x in range(80):
            c = screen.buffer[y][x]
            if c.data in '\u2580\u2584' and c.fg != c.bg:
                cells.append((x, y) + ((c.fg, c.bg) if c.data == '\u2580' else (c.bg, c.fg)))
    return cells


def read_ppm(path):
    data = subprocess.run(['convert', path, 'ppm:-'], capture_output=True, check=True).stdout
    magic, size, depth, pixels = data.split(b'\n', 3)
    width, height = map(int, size.split())
    return width, height, pixels


def measure(program, font, size, cells, display, workdir):
    shot = os.path.join(workdir, '%s-%d.png' % (font.replace(' ', '_').replace('/', '_'), size))
    env = dict(os.environ, DISPLAY=display, LANG='C.UTF-8', LC_ALL='C.UTF-8')
    face = ['-fa', font, '-fs', str(size)] if size > 0 else ([] if font == 'fixed' else ['-fa', font])
    xterm = subprocess.Popen(['xterm'] + face + ['-geometry', '80x50', '-b', '0', '+sb', '-title', 'vif-font-test',
                                                 '-e', 'sh', '-c', program + '; sleep 100'], env=env)
    time.sleep(SHOT_AT_S)
    ids = subprocess.run(['xdotool', 'search', '--name', 'vif-font-test'], env=env, capture_output=True,
                         text=True).stdout.split()
    if ids:
        subprocess.run(['import', '-window', ids[0], shot], env=env, check=True)
    xterm.kill()
    xterm.wait()
    if not ids:
        return {'font': font, 'size': size, 'error': 'no xterm window'}
    width, height, pixels = read_ppm(shot)
    cw, ch = width // 80, height // 50
    wrong = counted = cells_wrong = 0
    for x, y, top, bottom in cells:
        in_cell = 0
        for dy in range(ch):
            if ch % 2 and dy == ch // 2:
                continue
            want = top if dy < ch / 2 else bottom
            for dx in range(cw):
                at = ((y * ch + dy) * width + x * cw + dx) * 3
                counted += 1
                in_cell += '%02x%02x%02x' % tuple(pixels[at:at + 3]) != want
        wrong += in_cell
        cells_wrong += in_cell > 0
    return {'font': font, 'size': size, 'cell': '%dx%d' % (cw, ch), 'half_block_cells': len(cells),
            'cells_wrong': cells_wrong, 'pixels_wrong_pct': round(100.0 * wrong / max(counted, 1), 2), 'shot': shot}


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    program = os.path.abspath(sys.argv[1])
    workdir = tempfile.mkdtemp(prefix='vif-fonts-')
    cells = expected_cells(program, workdir)
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(['Xvfb', '-displayfd', str(write_end), '-screen', '0', '2560x1600x24', '-nolisten', 'tcp'],
                            pass_fds=(write_end,), stderr=subprocess.DEVNULL)
    os.close(write_end)
    display = ':' + os.fdopen(read_end).readline().strip()
    try:
        for font_and_size in sys.argv[2:]:
            font, size = font_and_size.rsplit(':', 1)
            print(json.dumps(measure(program, font, int(size), cells, display, workdir)), flush=True)
    finally:
        xvfb.kill()
        xvfb.wait()


if __name__ == '__main__':
    main()
