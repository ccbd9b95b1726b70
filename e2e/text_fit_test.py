"""The rules of text_fit.py on small frames: texts too small to read, and
texts that do not stand out from what lies behind them, as the game drew
them before and after they were made readable."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import text_fit  # noqa: E402

FRAME = (1, 640.0, 480.0)


def text(x0, y0, x1, y1, words, colour, shadow, order, box=None):
    """A text and its ink line as read() gives them."""
    return (x0, y0, x1, y1), box, words, (colour, shadow, order)


def check(items, boxes=(), fills=()):
    texts = [(ink, box, words) for ink, box, words, _ in items]
    inks = [ink_line for _, _, _, ink_line in items]
    return text_fit.faults(FRAME, texts, list(boxes), inks, list(fills))


PICTURE = ((0.0, 0.0, 640.0, 480.0), (-1.0, -1.0, -1.0, 1.0), 0)
MENU_DIM = ((0.0, 0.0, 640.0, 480.0), (0.2, 0.2, 0.2, 0.5), 1)


class Height(unittest.TestCase):
    def test_rows_under_the_floor_are_faults(self):
        white = (1.0, 1.0, 1.0, 1.0)
        cases = [(10.0, True), (9.06, True), (10.67, False), (15.0, False)]
        for height, fault in cases:
            with self.subTest(height=height):
                found = check([text(10, 100, 60, 100 + height, "Rd 1", white, 0.5, 5)],
                              fills=[((0, 90, 200, 130), (0, 0, 0, 0.5), 4)])
                self.assertEqual(any("px tall" in f for f in found), fault, found)


class Contrast(unittest.TestCase):
    def contrast_faults(self, items, fills):
        return [f for f in check(items, fills=fills) if "contrast" in f]

    def test_the_restart_warning(self):
        # Red on the menu's backdrop; a light red, shadowed, on a dark band.
        before = text(100, 300, 400, 314, "restart", (1.0, 0.0, 0.0, 1.0), 0.0, 5)
        after = text(100, 300, 400, 314, "restart", (1.0, 0.35, 0.35, 1.0), 0.5, 6)
        band = ((95, 299, 405, 315), (0.0, 0.0, 0.0, 0.6), 5)
        self.assertTrue(self.contrast_faults([before], [PICTURE, MENU_DIM]))
        self.assertEqual(self.contrast_faults([after], [PICTURE, MENU_DIM, band]), [])

    def test_results_rows_over_the_race(self):
        # Grey rows with their half-dark shadow over the race, the board's
        # box on its title alone; then a box under every row.
        grey = (0.75, 0.75, 0.75, 1.0)
        before = text(10, 60, 40, 70, "L1", grey, 0.5, 5)
        title_box = ((0, 0, 200, 20), (0.0, 0.0, 0.0, 0.25), 1)
        board_box = ((0, 0, 200, 300), (0.0, 0.0, 0.0, 0.5), 1)
        band = ((0, 59, 200, 71), (1.0, 1.0, 1.0, 0.25), 4)
        self.assertTrue(self.contrast_faults([before], [title_box, band]))
        self.assertEqual(self.contrast_faults([before], [board_box, band]), [])

    def test_the_hud_lines_white_with_a_shadow_pass(self):
        line = text(300, 10, 400, 20, "FPS - 60", (1.0, 1.0, 1.0, 1.0), 0.5, 3)
        self.assertEqual(self.contrast_faults([line], []), [])

    def test_a_readout_on_a_slider_bar(self):
        # Grey on the bar, pale where it is filled; white on a dark tag.
        bar = ((300, 100, 600, 112), (0.5, 0.5, 0.5, 0.25), 2)
        filled = ((300, 100, 450, 112), (0.9, 0.9, 0.9, 0.8), 3)
        before = text(400, 100, 480, 112, "0.493 kg/mm", (0.5, 0.5, 0.5, 0.8), 0.0, 5)
        tag = ((396, 101, 484, 111), (0.0, 0.0, 0.0, 0.7), 5)
        after = text(400, 100, 480, 112, "0.493 kg/mm", (1.0, 1.0, 1.0, 1.0), 0.0, 6)
        self.assertTrue(self.contrast_faults([before], [PICTURE, bar, filled]))
        self.assertEqual(self.contrast_faults([after], [PICTURE, bar, filled, tag]), [])

    def test_a_menu_item_keeps_its_own_background(self):
        item = (5, 60, 230, 75)
        label = text(6, 61, 100, 74, "Quit", (0.9, 0.9, 0.9, 0.8), 0.0, 4, box=item)
        found = [f for f in check([label], boxes=[(item, "item")], fills=[PICTURE]) if "contrast" in f]
        self.assertEqual(found, [])


if __name__ == "__main__":
    unittest.main()
