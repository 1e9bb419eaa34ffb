// Tables set in real type on a page, for the table path of the scan-bed
// analysis: a table ruled with horizontal lines only (a rule above and
// below the heading row and one at the foot, the columns apart by white
// gutters), a ruled grid, a box-and-arrow diagram with labels in its boxes,
// or two plain columns of text, with paragraphs above and below. Drawn with
// Qt at 300 dpi in the typeset pages' faces, averaged down to the scan
// resolution, turned by quarter turns and a small skew, with a little
// sensor noise; zoned as the image finder zones a document and scored per
// class of zones as the typeset pages are.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Dravik/scanbed/ScanBedAnalysis.h"
#include "tests/Dravik/fixtures/TypesetPages.h"
#include "tests/Dravik/scanbed/TypesetZoning.h"

namespace dravik_test {

// Lays out one random page in points, paints it at 300 dpi, averages it down to a bed image and
// scores the scan-bed analysis against the zones known from the layout. TablePage does this in its
// constructor: the layout fills the words, rules, strokes and zones, and rendering then turns them
// into pixels and gives the zones their place on the bed. A single transform, kept from rendering,
// ties page points to bed pixels for the zone masks. ZonedTablePage runs the analysis on those
// pixels and keeps the owning region of the bed pixels, which the scores compare with the masks.
// Its result has to be 0 before a score means anything.
enum class TableKind { HorizontalRules, Grid, BoxDiagram, TextColumns };

// Kind, seed, face and page height decide the layout; dpi, turn and skew are read only while
// rendering. The same seed can therefore be compared across resolutions and turns with the same
// words in the same places.
struct TableSpec {
  TableKind kind = TableKind::HorizontalRules;
  std::uint32_t seed = 1;
  // Has to divide 300, because the averaging block is 300 / dpi in integers: 75 averages 4 × 4
  // blocks and 100 averages 3 × 3, while 200 would give a block of 1 and leave the page at 300
  // dpi.
  int dpi = 75;
  // Given in degrees as a multiple of 90, negative or past 360 as well: it is first reduced to 0
  // ... 359, so -90 acts as 270.
  int turn = 0;               // clockwise quarter turns on the bed
  double skewDegrees = 0.0;   // clockwise
  int face = -1;              // 0 ... 4; -1 takes it from the seed
  // Only the paragraphs that fill the rest of the page are held to this height. The opening
  // paragraph and the table are set regardless, so a short page must still have room for them.
  double pageHeight = 792.0;  // points; shorter pages zone faster
};

class TablePage {
 public:
  static constexpr double kPageWidth = 612.0;
  static constexpr int kMasterDpi = 300;

  // Lay has to come first, as Render draws the lists it fills and maps the zones it adds. The seed
  // arithmetic is unsigned and wraps, so large seeds are fine.
  explicit TablePage(const TableSpec& s) : spec(s), m_random(s.seed * 2246822519u + 977u) {
    Lay();
    Render();
  }

  TableSpec spec;
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  std::vector<PageZone> zones;

  // The turn that brings the page upright again: a bed turned by 90 expects 270, and 0 stays 0
  // through the last modulo.
  int ExpectedOrientation() const { return (360 - ((spec.turn % 360) + 360) % 360) % 360; }

  // One byte per bed pixel, 1 inside zone z. A skewed zone is a slanted rectangle on the bed, so
  // pixel centres are mapped back to the page, where the zone is upright and a plain containment
  // test is exact.
  std::vector<unsigned char> Mask(std::size_t z) const {
    std::vector<unsigned char> m(static_cast<std::size_t>(width) * height, 0);
    const PageZone& zone = zones[z];
    const QTransform back = m_toBed.inverted();
    // QRect's bottom() and right() are the last row and column inside the box, hence the <= here.
    // The clamps keep a zone that reaches past the bed from indexing outside the mask.
    for (int y = std::max(0, zone.bedBox.top()); y <= std::min(height - 1, zone.bedBox.bottom()); ++y)
      for (int x = std::max(0, zone.bedBox.left()); x <= std::min(width - 1, zone.bedBox.right()); ++x)
        if (zone.page.contains(back.map(QPointF(x + 0.5, y + 0.5)))) m[static_cast<std::size_t>(y) * width + x] = 1;
    return m;
  }

 private:
  struct Word {
    QPainterPath path;  // in points, origin on the baseline
    QPointF at;
  };

  // Both ends are included, so Uniform(0, 1) is a coin toss and an index needs size - 1 as its
  // upper end. Adding, dropping or reordering a draw changes the layout that follows it for a
  // given seed.
  int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_random); }
  double Real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_random); }
  QString AWord() {
    return QString::fromLatin1(Words()[static_cast<std::size_t>(Uniform(0, static_cast<int>(Words().size()) - 1))]);
  }

  // The factor 0.1 here and the division by 10 in Advance belong together: both bring the font's
  // units to points, so outlines and measured widths agree.
  QPainterPath Shape(const QString& text, FaceStyle style, double size) const {
    QPainterPath path;
    path.addText(0.0, 0.0, PageFont(m_face, style, size), text);
    return QTransform::fromScale(0.1, 0.1).map(path);
  }
  double Advance(const QString& text, FaceStyle style, double size) const {
    return QFontMetricsF(PageFont(m_face, style, size)).horizontalAdvance(text) / 10.0;
  }

  // Sets `text` at its left baseline point; returns its ink box.
  QRectF Set(const QString& text, double x, double baseline, FaceStyle style, double size) {
    QPainterPath p = Shape(text, style, size);
    m_words.push_back({p, QPointF(x, baseline)});
    return p.boundingRect().translated(x, baseline);
  }

  // A paragraph justified in [x, x + measure) from y; returns the y below it.
  double Paragraph(double x, double y, double measure, int lines, ZoneKind kind = ZoneKind::Text) {
    // Gathers the ink of the words rather than the nominal measure, so the zone hugs what is
    // really printed, short last line included.
    QRectF ink;
    for (int l = 0; l < lines; ++l) {
      // The last line keeps its natural spaces and fills only 30 to 80 percent of the measure. A
      // caption, set with one line, is first and last at once: capitalised, indented and not
      // stretched.
      const bool last = l + 1 == lines;
      QStringList words;
      double used = 0.0;
      const double space = Advance(QStringLiteral(" "), FaceStyle::Regular, m_size);
      const double room = last ? measure * Real(0.3, 0.8) : measure;
      for (;;) {
        QString w = AWord();
        if (words.isEmpty() && l == 0) w[0] = w[0].toUpper();
        const double a = Advance(w, FaceStyle::Regular, m_size);
        // The test is skipped for the first word, so a line holds at least one word even when that
        // word is wider than the room.
        if (!words.isEmpty() && used + space + a > room) break;
        used += (words.isEmpty() ? 0.0 : space) + a;
        words.push_back(w);
      }
      // What is left of the measure is shared among the gaps. With 5 words, a measure of 200 and
      // 188 used (natural spaces counted), each of the 4 gaps grows by 12 / 4 = 3. A single word
      // has no gap to divide by and is left unstretched.
      const double gap = !last && words.size() > 1 ? space + (measure - used) / (words.size() - 1) : space;
      double at = x + (l == 0 ? m_size : 0.0);
      // y is the top of the line; the baseline lies 0.78 of the type size below it, the same share
      // the table cells and box labels use.
      const double baseline = y + m_size * 0.78;
      for (const QString& w : words) {
        const QRectF b = Set(w, at, baseline, FaceStyle::Regular, m_size);
        ink = ink.isNull() ? b : ink.united(b);
        at += Advance(w, FaceStyle::Regular, m_size) + gap;
      }
      y += m_leading;
    }
    Zone(kind, ink);
    return y;
  }

  // A box without area adds no zone, so callers may pass an empty ink box. The two bed fields stay
  // empty until Render has the transform.
  void Zone(ZoneKind kind, const QRectF& box) {
    if (box.width() > 0 && box.height() > 0) zones.push_back({kind, box, {}, {}});
  }

  // A cell's text: a word or two, or a number.
  QString CellText(bool heading, bool number) {
    if (heading) {
      QString t = AWord();
      t[0] = t[0].toUpper();
      return t;
    }
    // The divisor is a double in either case, so 12345 becomes 12345 or 123.45, then printed with
    // none to two decimals.
    if (number) return QString::number(Uniform(1, 99999) / (Uniform(0, 1) ? 1 : 100.0), 'f', Uniform(0, 2));
    return AWord() + (Uniform(0, 2) == 0 ? QStringLiteral(" ") + AWord() : QString());
  }

  // The table ruled with horizontal lines only: columns as wide as their
  // longest cell, apart by gutters of about two ems.
  double RuledTable(double x, double y, double measure) {
    const int cols = Uniform(3, 5), rows = Uniform(4, 9);
    std::vector<std::vector<QString>> cells(static_cast<std::size_t>(rows),
                                            std::vector<QString>(static_cast<std::size_t>(cols)));
    std::vector<bool> numeric(static_cast<std::size_t>(cols));
    // The first column holds words in every table; each other column is numeric with a chance of
    // two in three.
    for (int c = 0; c < cols; ++c) numeric[static_cast<std::size_t>(c)] = c > 0 && Uniform(0, 2) > 0;
    std::vector<double> widths(static_cast<std::size_t>(cols), 0.0);
    // The cells are drawn and measured before any is set, since a column's place depends on the
    // longest cell of the columns before it. Measuring in the style used for setting matters: a
    // bold heading can be the widest cell.
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        QString t = CellText(r == 0, numeric[static_cast<std::size_t>(c)]);
        const FaceStyle style = r == 0 ? FaceStyle::Bold : FaceStyle::Regular;
        widths[static_cast<std::size_t>(c)] = std::max(widths[static_cast<std::size_t>(c)], Advance(t, style, m_size));
        cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = t;
      }
    double gutter = m_size * Real(1.5, 2.5), total = 0.0;
    for (double w : widths) total += w;
    // Squeezes the gutters when the table is too wide. With size 10, a measure of 450 and 4
    // columns totalling 420, a gutter of 20 would need 480, so it becomes 30 / 3 = 10. It does not
    // go below 0.8 of the size, which keeps neighbouring columns apart. There are at least 3
    // columns, so the divisor is not zero.
    if (total + gutter * (cols - 1) > measure) gutter = std::max(m_size * 0.8, (measure - total) / (cols - 1));
    const double tableWidth = std::min(measure, total + gutter * (cols - 1));
    const double left = x + (measure - tableWidth) / 2.0;
    const double pitch = m_size * Real(1.25, 1.6);
    const double heavy = Real(0.6, 1.2), light = Real(0.4, 0.7);
    Paragraph(left, y, tableWidth, 1, ZoneKind::Caption);
    // Steps over the caption's single line; its return value is not needed. The table zone begins
    // after this, so the caption stays a zone of its own.
    y += m_leading + Real(3.0, 6.0);
    const double top = y;
    m_rules.push_back(QRectF(left, y, tableWidth, heavy));
    y += heavy + pitch * 0.25;
    for (int r = 0; r < rows; ++r) {
      double at = left;
      for (int c = 0; c < cols; ++c) {
        const QString& t = cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        const FaceStyle style = r == 0 ? FaceStyle::Bold : FaceStyle::Regular;
        const double w = widths[static_cast<std::size_t>(c)];
        // Numeric columns are set flush right, their heading included: the cell moves by the
        // column width less its own advance.
        const double dx = numeric[static_cast<std::size_t>(c)] ? w - Advance(t, style, m_size) : 0.0;
        Set(t, at + dx, y + m_size * 0.78, style, m_size);
        at += w + gutter;
      }
      y += pitch;
      if (r == 0) {
        // Lifts the rule slightly into the space under the heading. With size 10 and pitch 14 this
        // is 1.4 - 2 = -0.6 points; the foot rule below uses the same shift.
        y += pitch * 0.1 - m_size * 0.2;
        m_rules.push_back(QRectF(left, y, tableWidth, light));
        y += light + pitch * 0.25;
      }
    }
    y += pitch * 0.1 - m_size * 0.2;
    m_rules.push_back(QRectF(left, y, tableWidth, heavy));
    y += heavy;
    Zone(ZoneKind::Table, QRectF(left, top, tableWidth, y - top));
    return y + Real(8.0, 14.0);
  }

  // A ruled grid with a bold heading row.
  double GridTable(double x, double y, double measure) {
    const int cols = Uniform(2, 5), rows = Uniform(4, 8);
    const double w = measure * Real(0.6, 1.0), left = x + (measure - w) / 2.0;
    const double rowHeight = m_size * Real(1.6, 2.6), rule = Real(0.5, 1.0);
    Paragraph(left, y, w, 1, ZoneKind::Caption);
    y += m_leading + Real(3.0, 6.0);
    const double top = y, bottom = y + rows * rowHeight;
    // Rules are centred on the cell edges, one more than there are rows. The upright ones run half
    // a rule past both ends, which closes the corners.
    for (int r = 0; r <= rows; ++r) m_rules.push_back(QRectF(left, top + r * rowHeight - rule / 2, w, rule));
    for (int c = 0; c <= cols; ++c)
      m_rules.push_back(QRectF(left + c * w / cols - rule / 2, top - rule / 2, rule, bottom - top + rule));
    // One draw for the whole grid: either every column after the first holds numbers or none does.
    const bool numbers = Uniform(0, 1) == 1;
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < cols; ++c) {
        QString t = CellText(r == 0, numbers && c > 0);
        const FaceStyle style = r == 0 ? FaceStyle::Bold : FaceStyle::Regular;
        while (Advance(t, style, m_size) > w / cols - m_size && t.size() > 2) t.chop(1);
        // Starts half a type size inside the cell. The loop above cut the text to the column width
        // less one size, so the same margin remains on the right unless the text was already down
        // to two characters.
        Set(t, left + c * w / cols + m_size * 0.5, top + r * rowHeight + (rowHeight - m_size) / 2 + m_size * 0.78,
            style, m_size);
      }
    // Widened by half a rule on each side because the outer rules straddle the grid's edges.
    Zone(ZoneKind::Table, QRectF(left - rule / 2, top - rule / 2, w + rule, bottom - top + rule));
    return bottom + Real(8.0, 14.0);
  }

  // Boxes with a label or two each, in a row or two, joined by arrows.
  double BoxDiagram(double x, double y, double measure) {
    const int perRow = Uniform(2, 4), boxRows = Uniform(1, 2);
    const double w = measure * Real(0.7, 1.0), left = x + (measure - w) / 2.0;
    // Boxes stand 1.6 box widths apart, so a row spans perRow * 1.6 - 0.6 widths. With 3 boxes
    // that is 4.2: the last starts at 3.2 and ends exactly at w.
    const double boxW = w / (perRow * 1.6 - 0.6), boxH = m_size * Real(2.6, 4.0), rowGap = boxH * Real(0.6, 1.0);
    const double stroke = Real(0.6, 1.2);
    QPainterPath boxes, links;
    QRectF ink;
    // Filled row by row, which the arrow code relies on to find neighbours by counting back from
    // the end.
    std::vector<QRectF> placed;
    for (int r = 0; r < boxRows; ++r)
      for (int c = 0; c < perRow; ++c) {
        const QRectF b(left + c * boxW * 1.6, y + r * (boxH + rowGap), boxW, boxH);
        placed.push_back(b);
        if (Uniform(0, 1))
          boxes.addRect(b);
        else
          boxes.addRoundedRect(b, boxH * 0.15, boxH * 0.15);
        const int lines = Uniform(1, 2);
        for (int l = 0; l < lines; ++l) {
          QString t = AWord();
          if (l == 0) t[0] = t[0].toUpper();
          while (Advance(t, FaceStyle::Regular, m_size) > boxW - m_size && t.size() > 2) t.chop(1);
          const double tw = Advance(t, FaceStyle::Regular, m_size);
          // Centres the block of lines in the box: with a height of 36, two lines and a leading of
          // 12, the first line starts 6 below the top edge.
          const double base = b.top() + (boxH - lines * m_leading) / 2 + l * m_leading + m_size * 0.78;
          Set(t, b.left() + (boxW - tw) / 2, base, FaceStyle::Regular, m_size);
        }
        if (c > 0) {  // an arrow from the box before
          const QRectF& a = placed[placed.size() - 2];
          const double my = a.center().y();
          links.moveTo(a.right(), my);
          links.lineTo(b.left(), my);
          links.moveTo(b.left() - 4, my - 2.5);
          links.lineTo(b.left(), my);
          links.lineTo(b.left() - 4, my + 2.5);
        }
        if (r > 0 && c == 0) {
          // The first box of the row above. With 3 boxes per row, the first box of the second row
          // is the fourth placed, and 4 - 1 - 3 = 0.
          const QRectF& a = placed[placed.size() - 1 - static_cast<std::size_t>(perRow)];
          links.moveTo(a.center().x(), a.bottom());
          links.lineTo(b.center().x(), b.top());
        }
      }
    for (const QPainterPath* p : {&boxes, &links}) {
      m_strokes.push_back({*p, stroke});
      // The zone is measured on the stroked outline, since a path's own bounds leave out half the
      // pen width.
      QPainterPathStroker st;
      st.setWidth(stroke);
      const QRectF b = st.createStroke(*p).boundingRect();
      ink = ink.isNull() ? b : ink.united(b);
    }
    Zone(ZoneKind::Drawing, ink);
    y = ink.bottom() + Real(6.0, 10.0);
    Paragraph(left, y, w * 0.5, 1, ZoneKind::Caption);
    return y + m_leading * 2;
  }

  void Lay() {
    // A fixed face takes no draw, so the draws after it shift: asking for the face a seed would
    // have chosen still gives a different page.
    m_face = spec.face >= 0 ? spec.face : Uniform(0, 4);
    m_size = Real(8.6, 10.5);
    m_leading = m_size * Real(1.15, 1.25);
    const double margin = Real(54.0, 72.0), top = Real(50.0, 64.0);
    const double bottom = spec.pageHeight - Real(48.0, 60.0);
    const double measure = kPageWidth - 2 * margin;
    double y = top;
    if (spec.kind == TableKind::TextColumns) {
      const double gutter = Real(14.0, 24.0), col = (measure - gutter) / 2;
      for (int c = 0; c < 2; ++c) {
        double cy = top;
        // More than 4 leadings are left whenever the body runs, so the limit in lines is at least
        // 4 and the paragraph ends above the bottom margin.
        while (cy + 4 * m_leading < bottom)
          cy = Paragraph(margin + c * (col + gutter), cy, col,
                         std::min(Uniform(4, 12), static_cast<int>((bottom - cy) / m_leading))) +
               m_leading * 0.4;
      }
      return;
    }
    y = Paragraph(margin, y, measure, Uniform(3, 6)) + m_leading * 0.5;
    switch (spec.kind) {
      case TableKind::HorizontalRules:
        y = RuledTable(margin, y, measure);
        break;
      case TableKind::Grid:
        y = GridTable(margin, y, measure);
        break;
      // Only BoxDiagram gets here, as TextColumns has returned above. A new kind without its own
      // case would be drawn as a diagram too.
      default:
        y = BoxDiagram(margin, y, measure);
        break;
    }
    while (y + 3 * m_leading < bottom)
      y = Paragraph(margin, y, measure, std::min(Uniform(3, 7), static_cast<int>((bottom - y) / m_leading))) +
          m_leading * 0.4;
  }

  void Render() {
    const double scale = kMasterDpi / 72.0;
    const int mw = static_cast<int>(std::lround(kPageWidth / 72.0 * kMasterDpi));
    const int mh = static_cast<int>(std::lround(spec.pageHeight / 72.0 * kMasterDpi));
    QImage master(mw, mh, QImage::Format_RGB32);
    const QRgb paper = qRgb(246, 245, 240), ink = qRgb(22, 22, 26);
    master.fill(paper);
    QTransform toMaster;
    // QTransform applies the latest call first: points are scaled to master pixels, moved so that
    // the page centre is the origin, rotated and moved back. The skew thus turns the page about
    // its centre.
    toMaster.translate(mw / 2.0, mh / 2.0);
    toMaster.rotate(spec.skewDegrees);
    toMaster.translate(-mw / 2.0, -mh / 2.0);
    toMaster.scale(scale, scale);
    {
      // The inner scope ends the painter before the master's pixels are read. Words and rules are
      // filled without a pen; the strokes that follow are drawn without a brush, so boxes stay
      // open and their labels visible.
      QPainter painter(&master);
      painter.setRenderHint(QPainter::Antialiasing, true);
      painter.setTransform(toMaster);
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(ink));
      for (const Word& w : m_words) painter.drawPath(w.path.translated(w.at));
      for (const QRectF& r : m_rules) painter.drawRect(r);
      painter.setBrush(Qt::NoBrush);
      for (const auto& [path, stroke] : m_strokes) {
        QPen pen{QColor(ink)};
        pen.setWidthF(stroke);
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawPath(path);
      }
    }
    const int f = kMasterDpi / spec.dpi;
    // Pixels that do not fill a block are dropped: at 75 dpi the 2550 master columns give 637, and
    // the last 2 are not read.
    const int sw = mw / f, sh = mh / f;
    const int turn = ((spec.turn % 360) + 360) % 360;
    width = turn % 180 == 0 ? sw : sh;
    height = turn % 180 == 0 ? sh : sw;
    rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
    // The noise has its own generator, so it takes no draws from the layout's.
    std::mt19937 noise(spec.seed * 7919u + 23u);
    std::uniform_int_distribution<int> jitter(-3, 3);
    for (int y = 0; y < sh; ++y)
      for (int x = 0; x < sw; ++x) {
        int sum[3] = {0, 0, 0};
        for (int dy = 0; dy < f; ++dy) {
          // Reading the line as QRgb depends on the master's 32-bit format.
          const QRgb* line = reinterpret_cast<const QRgb*>(master.constScanLine(y * f + dy));
          for (int dx = 0; dx < f; ++dx)
            sum[0] += qRed(line[x * f + dx]), sum[1] += qGreen(line[x * f + dx]), sum[2] += qBlue(line[x * f + dx]);
        }
        int bx = x, by = y;
        if (turn == 90)
          bx = sh - 1 - y, by = x;
        else if (turn == 180)
          bx = sw - 1 - x, by = sh - 1 - y;
        else if (turn == 270)
          bx = y, by = sw - 1 - x;
        for (int k = 0; k < 3; ++k)
          rgb[(static_cast<std::size_t>(by) * width + bx) * 3 + k] =
              static_cast<unsigned char>(std::clamp(sum[k] / (f * f) + jitter(noise), 0, 255));
      }
    // The same turns as the pixel loop, but for continuous coordinates, hence sh rather than sh -
    // 1. At 90 degrees pixel row 0 goes to column sh - 1, and its centre 0.5 to sh - 0.5, the
    // centre of that column.
    QTransform turnOnBed;
    if (turn == 90)
      turnOnBed = QTransform(0, 1, -1, 0, sh, 0);
    else if (turn == 180)
      turnOnBed = QTransform(-1, 0, 0, -1, sw, sh);
    else if (turn == 270)
      turnOnBed = QTransform(0, -1, 1, 0, 0, sw);
    // With QTransform the left factor acts first: page to master, master to bed scale, then the
    // quarter turn. A change to the painting or averaging above has to be repeated here, or the
    // masks drift off the pixels.
    m_toBed = toMaster * QTransform::fromScale(1.0 / f, 1.0 / f) * turnOnBed;
    for (PageZone& z : zones) {
      z.onBed = m_toBed.map(QPolygonF(z.page));
      z.bedBox = z.onBed.boundingRect().toAlignedRect();
    }
  }

  std::mt19937 m_random;
  int m_face = 0;
  double m_size = 9.0, m_leading = 11.0;
  std::vector<Word> m_words;
  std::vector<QRectF> m_rules;
  std::vector<std::pair<QPainterPath, double>> m_strokes;
  QTransform m_toBed;
};

// A table page zoned as the image finder zones a document, with the type
// the regions give each bed pixel.
struct ZonedTablePage {
  TablePage page;
  ScanBedAnalysis a;
  int result = 0;
  // Region index per bed pixel, row by row, negative where no region owns it. It stays empty when
  // an analysis step fails.
  std::vector<int> owner;

  // The steps build on each other, so the first non-zero result ends the run and is kept for the
  // test to check. The three flags are only passed along; nothing here reads them.
  explicit ZonedTablePage(const TableSpec& spec) : page(spec) {
    const int w = page.width, h = page.height;
    bool done = false, presented = false, altered = false;
    if ((result = a.InternalizeScannerData(spec.dpi, w, h, page.rgb.data())) != 0) return;
    if ((result = a.AnalysisNew(2047, done)) != 0) return;
    if ((result = a.DetermineIfUpsideDownAndFindLargeText()) != 0) return;
    if ((result = a.AnalysisAlterRegionPresentationAfterZoning(2047, presented, altered, true, true, true)) != 0)
      return;
    owner = RegionOwners(a, w, h);
  }

  int TypeAt(std::size_t p) const { return owner[p] < 0 ? -1 : a.regions[owner[p]]->regionType; }

  // Per class (text, picture, table): pixels in both the zones and the
  // regions of the class, and in either.
  std::array<std::array<long, 2>, kTitleClass> Classes() const {
    std::array<std::array<long, 2>, kTitleClass> out{};
    if (owner.size() != page.rgb.size() / 3) return out;  // the analysis failed
    // -1 marks pixels outside the zones. Where zones overlap, the later one wins.
    std::vector<signed char> truth(owner.size(), -1);
    for (std::size_t z = 0; z < page.zones.size(); ++z) {
      const std::vector<unsigned char> m = page.Mask(z);
      for (std::size_t p = 0; p < m.size(); ++p)
        if (m[p]) truth[p] = static_cast<signed char>(ClassOf(page.zones[z].kind));
    }
    for (std::size_t p = 0; p < owner.size(); ++p) {
      const int predicted = ClassOfType(TypeAt(p));
      for (int c = 0; c < kTitleClass; ++c) {
        // A region pixel of the class outside its zones still counts in the second number. With
        // 100 zone pixels, 90 region pixels and 80 shared, the pair is 80 and 110, an IoU of about
        // 0.73.
        out[static_cast<std::size_t>(c)][0] += truth[p] == c && predicted == c;
        out[static_cast<std::size_t>(c)][1] += truth[p] == c || predicted == c;
      }
    }
    return out;
  }

  double ClassIoU(int c) const {
    const auto k = Classes()[static_cast<std::size_t>(c)];
    // A class that neither the zones nor the regions contain scores 1. The counts are also zero
    // after a failed analysis, so look at the result first. Each call rebuilds the masks; for
    // several classes, call Classes once.
    return k[1] > 0 ? static_cast<double>(k[0]) / k[1] : 1.0;
  }

  // Bed pixels typed TABLE outside every table zone.
  long FalseTablePixels() const {
    std::vector<unsigned char> inTable(owner.size(), 0);
    for (std::size_t z = 0; z < page.zones.size(); ++z)
      if (page.zones[z].kind == ZoneKind::Table) {
        const std::vector<unsigned char> m = page.Mask(z);
        for (std::size_t p = 0; p < m.size(); ++p) inTable[p] |= m[p];
      }
    long n = 0;
    // Captions are not table zones, so a TABLE region reaching over one adds to this count, as
    // does a diagram or text column typed as a table.
    for (std::size_t p = 0; p < std::min(owner.size(), inTable.size()); ++p) n += !inTable[p] && TypeAt(p) == TABLE;
    return n;
  }

  std::string Describe() const {
    std::ostringstream out;
    out << "kind " << static_cast<int>(page.spec.kind) << " seed " << page.spec.seed << " at " << page.spec.dpi
        << " dpi, turned " << page.spec.turn << " + " << page.spec.skewDegrees << "; result " << result
        << ", orientation " << a.pageOrientation << "\n";
    for (int i = 0; i < a.regionCount; ++i) {
      const ScanBedRegion& r = *a.regions[i];
      // Hidden regions are left out, so the printed indices can have gaps; they remain the indices
      // into the region list.
      if (r.hidden != 0) continue;
      out << "  region " << i << ": type " << r.regionType << " box " << r.xMin << "," << r.yMin << " - " << r.xMax
          << "," << r.yMax << " size " << r.sizeInPixels << "\n";
    }
    for (std::size_t z = 0; z < page.zones.size(); ++z) {
      const QRect& b = page.zones[z].bedBox;
      // The + 1 turns QRect's last pixel into an exclusive end: a box over columns 10 to 19 prints
      // as 10 - 20.
      out << "  zone " << z << ": " << ZoneName(page.zones[z].kind) << " box " << b.left() << "," << b.top() << " - "
          << b.right() + 1 << "," << b.bottom() + 1 << "\n";
    }
    return out.str();
  }

  void SavePicture(const std::string& path) const {
    SaveZonedPicture(page, [this](std::size_t p) { return TypeAt(p); }, path);
  }
};

}  // namespace dravik_test
