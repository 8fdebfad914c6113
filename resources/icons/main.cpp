// zd_icons LIST THEME SOURCE OUT: draws the program's pictures named in LIST
// into OUT, from the icon theme's SVG files (THEME, the Breeze folder) and
// shapes of its own. SOURCE is the resources folder. A line is
//   icon NAME SIZE SVG [corner]  the theme picture, SIZE x SIZE, transparent
//                             (corner: on a white disc in a status mark's place)
//   button STEM BACK SVG      STEM.png, STEM_down.png and STEM_off.png: the
//                             picture (16 x 16) over the built-in skin's
//                             BACK.png and its pressed and disabled forms
//   mark NAME SIZE KIND       a presence or status shape (DrawShape)
//   cells NAME.bmp FROM.bmp INDEX PICTURE ...   SOURCE/images/FROM's 16 x 16
//                             cells with the given ones replaced by earlier
//                             pictures, on the key colour magenta
// Fails with "LIST:line: what" for a line it cannot carry out.
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>
#include <map>

namespace {

constexpr QRgb kKeyColour = 0xFFFF00FF;

struct TContext {
    QString sTheme;
    QString sSource;
    QString sOut;
    std::map<QString, QImage> pictures; // drawn so far, by output name
};

QImage Blank(int iWidth, int iHeight)
{
    QImage image(iWidth, iHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

bool RenderSvg(const QString& sFile, const QRectF& rcTarget, QImage& image)
{
    QSvgRenderer renderer(sFile);
    if (!renderer.isValid())
        return false;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, rcTarget);
    return true;
}

// The disabled form: grey, half seen, as the toolkit greys icons.
QImage Disabled(const QImage& source)
{
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int iGrey = qGray(row[x]);
            row[x] = qRgba(iGrey, iGrey, iGrey, qAlpha(row[x]) / 2);
        }
    }
    return image;
}

// Presence and status shapes differ in form, not only in colour, so they read
// without telling colours apart. A status mark drawn over a contact's base
// shape sits in the lower right quarter with a white rim; bases fill the
// upper left; "whole-" marks fill the picture.
void DrawShape(QPainter& p, const QString& sKind, const QRectF& rc)
{
    const qreal u = rc.width() / 8.0; // one unit of an 8-unit mark
    const QColor white(Qt::white);
    const QPointF c = rc.center();
    auto rim = [&](const QColor& fill) {
        p.setPen(QPen(white, 0.6 * u));
        p.setBrush(fill);
        p.drawEllipse(rc.adjusted(0.3 * u, 0.3 * u, -0.3 * u, -0.3 * u));
    };
    if (sKind == "available") { // a filled circle
        p.setPen(QPen(QColor(0x1E, 0x7A, 0x34), 0.5 * u));
        p.setBrush(QColor(0x2E, 0xA0, 0x4A));
        p.drawEllipse(rc.adjusted(0.5 * u, 0.5 * u, -0.5 * u, -0.5 * u));
    } else if (sKind == "offline") { // a hollow ring
        p.setPen(QPen(QColor(0x6B, 0x72, 0x7A), 1.1 * u));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(rc.adjusted(1 * u, 1 * u, -1 * u, -1 * u));
    } else if (sKind == "online") { // a check mark, no disc
        const QPolygonF check({c + QPointF(-2.6 * u, 0), c + QPointF(-0.8 * u, 2.2 * u), c + QPointF(2.8 * u, -2.4 * u)});
        p.setPen(QPen(white, 2.8 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(check);
        p.setPen(QPen(QColor(0x1E, 0x7A, 0x34), 1.5 * u, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(check);
    } else if (sKind == "away") { // a clock
        rim(QColor(0xB3, 0x6B, 0x00));
        p.setPen(QPen(white, 0.8 * u, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c, c + QPointF(0, -2.5 * u));
        p.drawLine(c, c + QPointF(1.9 * u, 0));
    } else if (sKind == "notavailable") { // a crescent moon
        QPainterPath moon;
        moon.addEllipse(rc.adjusted(0.4 * u, 0.4 * u, -0.4 * u, -0.4 * u));
        QPainterPath bite;
        bite.addEllipse(rc.translated(2.6 * u, -2.2 * u));
        p.setPen(QPen(white, 0.6 * u));
        p.setBrush(QColor(0x2B, 0x55, 0xB8));
        p.drawPath(moon.subtracted(bite));
    } else if (sKind == "busy") { // a bar across a red square
        p.setPen(QPen(white, 0.6 * u));
        p.setBrush(QColor(0xC8, 0x31, 0x2B));
        p.drawRoundedRect(rc.adjusted(0.3 * u, 0.3 * u, -0.3 * u, -0.3 * u), 1.2 * u, 1.2 * u);
        p.setPen(Qt::NoPen);
        p.setBrush(white);
        p.drawRect(QRectF(c.x() - 2.5 * u, c.y() - 0.75 * u, 5 * u, 1.5 * u));
    } else if (sKind == "unreachable") { // a cross
        const QLineF a(c + QPointF(-2.4 * u, -2.4 * u), c + QPointF(2.4 * u, 2.4 * u));
        const QLineF b(c + QPointF(2.4 * u, -2.4 * u), c + QPointF(-2.4 * u, 2.4 * u));
        p.setPen(QPen(white, 2.2 * u, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(a), p.drawLine(b);
        p.setPen(QPen(QColor(0x2A, 0x2E, 0x33), 1.0 * u, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(a), p.drawLine(b);
    }
}

void DrawMark(QPainter& p, QString sKind, qreal s)
{
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = s / 16.0;
    if (sKind.startsWith("whole-"))
        DrawShape(p, sKind.mid(6), QRectF(0, 0, s, s));
    else if (sKind == "available" || sKind == "offline")
        DrawShape(p, sKind, QRectF(0, 0, 13 * u, 13 * u));
    else
        DrawShape(p, sKind, QRectF(7.5 * u, 7.5 * u, 8.5 * u, 8.5 * u));
}

bool IsMarkKind(const QString& sKind)
{
    static const QStringList kinds = {"available", "offline", "online", "away", "notavailable", "busy", "unreachable"};
    return kinds.contains(sKind.startsWith("whole-") ? sKind.mid(6) : sKind);
}

bool Save(TContext& context, const QString& sName, const QImage& image)
{
    context.pictures[sName] = image;
    const QString sPath = context.sOut + "/" + sName;
    if (!QDir().mkpath(QFileInfo(sPath).path()))
        return false;
    return image.save(sPath, sName.endsWith(".bmp") ? "BMP" : "PNG");
}

QString RunLine(TContext& context, const QStringList& words)
{
    const QString& sVerb = words[0];
    if (sVerb == "icon" && (words.size() == 4 || (words.size() == 5 && words[4] == "corner"))) {
        const int iSize = words[2].toInt();
        if (iSize <= 0)
            return "bad size";
        QImage image = Blank(iSize, iSize);
        QRectF rcTarget(0, 0, iSize, iSize);
        if (words.size() == 5) { // a status mark's place, on a white disc
            rcTarget = QRectF(iSize * 7.5 / 16, iSize * 7.5 / 16, iSize * 8.5 / 16, iSize * 8.5 / 16);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawEllipse(rcTarget);
            rcTarget.adjust(iSize / 16.0, iSize / 16.0, -iSize / 16.0, -iSize / 16.0);
        }
        if (!RenderSvg(context.sTheme + "/" + words[3], rcTarget, image))
            return "cannot render " + words[3];
        return Save(context, words[1], image) ? QString() : "cannot write " + words[1];
    }
    if (sVerb == "button" && words.size() == 4) {
        static const char* const kSuffixes[] = {"", "_down", "_off"};
        for (int i = 0; i < 3; ++i) {
            QImage image(context.sSource + "/skins/builtin/" + words[2] + kSuffixes[i] + ".png");
            if (image.isNull())
                return "cannot read " + words[2] + kSuffixes[i] + ".png";
            image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            QImage glyph = Blank(16, 16);
            if (!RenderSvg(context.sTheme + "/" + words[3], QRectF(0, 0, 16, 16), glyph))
                return "cannot render " + words[3];
            if (i == 2)
                glyph = Disabled(glyph);
            QPainter painter(&image);
            const int iShift = i == 1 ? 1 : 0; // pressed: one pixel down and right
            painter.drawImage((image.width() - 16) / 2 + iShift, (image.height() - 16) / 2 + iShift, glyph);
            painter.end();
            if (!Save(context, words[1] + kSuffixes[i] + ".png", image.convertToFormat(QImage::Format_ARGB32)))
                return "cannot write " + words[1];
        }
        return {};
    }
    if (sVerb == "mark" && words.size() == 4) {
        const int iSize = words[2].toInt();
        if (iSize <= 0 || !IsMarkKind(words[3]))
            return "bad size or kind";
        QImage image = Blank(iSize, iSize);
        QPainter painter(&image);
        DrawMark(painter, words[3], iSize);
        painter.end();
        return Save(context, words[1], image) ? QString() : "cannot write " + words[1];
    }
    if (sVerb == "cells" && words.size() >= 5 && words.size() % 2 == 1) {
        QImage from(context.sSource + "/images/" + words[2]);
        if (from.isNull())
            return "cannot read " + words[2];
        QImage image = from.convertToFormat(QImage::Format_RGB32);
        QPainter painter(&image);
        for (int i = 3; i + 1 < words.size(); i += 2) {
            const int iCell = words[i].toInt();
            const auto found = context.pictures.find(words[i + 1]);
            if (found == context.pictures.end())
                return "no earlier picture " + words[i + 1];
            const QRect rcCell(iCell * 16, 0, 16, 16);
            painter.fillRect(rcCell, QColor::fromRgba(kKeyColour));
            // Edges blend into the key colour's neighbour, a light grey, not into magenta.
            QImage cell(16, 16, QImage::Format_ARGB32_Premultiplied);
            cell.fill(QColor(0xF4, 0xF7, 0xFB));
            QPainter(&cell).drawImage(0, 0, found->second);
            const QImage& shape = found->second;
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    if (qAlpha(shape.pixel(x, y)) >= 64)
                        image.setPixel(rcCell.x() + x, y, cell.pixel(x, y));
        }
        painter.end();
        return Save(context, words[1], image.convertToFormat(QImage::Format_RGB888)) ? QString()
                                                                                      : "cannot write " + words[1];
    }
    return "unknown line";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: zd_icons LIST THEME SOURCE OUT\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    TContext context{QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]), {}};
    QFile list(QString::fromLocal8Bit(argv[1]));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    QTextStream in(&list);
    int iLine = 0;
    while (!in.atEnd()) {
        ++iLine;
        const QString sLine = in.readLine().section('#', 0, 0).trimmed();
        if (sLine.isEmpty())
            continue;
        const QString sError = RunLine(context, sLine.split(' ', Qt::SkipEmptyParts));
        if (!sError.isEmpty()) {
            std::fprintf(stderr, "%s:%d: %s\n", argv[1], iLine, qPrintable(sError));
            return 1;
        }
    }
    return 0;
}
