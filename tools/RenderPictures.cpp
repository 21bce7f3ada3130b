// Renders the SVG sources of the application's pictures to the bitmaps the application loads.
//
//   qv_render_pictures <source directory> <output directory>
//
// "<name>.svg" becomes "<name>.png" at the size the SVG declares; "<name>.jpg.svg" becomes an opaque "<name>.jpg".
// Subdirectories are kept ("DefaultIcons/..."). A picture that is already newer than its source is left alone.

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTextStream>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        err << "usage: qv_render_pictures <source directory> <output directory>\n";
        return 2;
    }
    const QDir source(args[1]);
    const QDir output(args[2]);
    int failures = 0;
    QDirIterator it(source.path(), {QStringLiteral("*.svg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString svgPath = it.next();
        QString relative = source.relativeFilePath(svgPath);
        relative.chop(4); // ".svg"
        const bool jpeg = relative.endsWith(QStringLiteral(".jpg"));
        const QString target = output.filePath(jpeg ? relative : relative + QStringLiteral(".png"));
        const QFileInfo targetInfo(target);
        if (targetInfo.exists() && targetInfo.lastModified() >= QFileInfo(svgPath).lastModified()) {
            continue;
        }
        QSvgRenderer renderer(svgPath);
        if (!renderer.isValid() || renderer.defaultSize().isEmpty()) {
            err << "cannot read " << svgPath << "\n";
            ++failures;
            continue;
        }
        QImage image(renderer.defaultSize(), jpeg ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        image.fill(jpeg ? Qt::white : Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                                   QPainter::SmoothPixmapTransform);
            renderer.render(&painter);
        }
        QDir().mkpath(targetInfo.absolutePath());
        if (!image.save(target, jpeg ? "JPG" : "PNG", jpeg ? 90 : -1)) {
            err << "cannot write " << target << "\n";
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
