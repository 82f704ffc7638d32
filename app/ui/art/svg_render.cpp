// Build-time tool: renders the artwork's SVG sources to PNG at 1x and 2x
// ("name.png", "name@2x.png") for the program's compiled resources.
// Usage: vantrel-svg-render OUT_DIR FILE.svg...
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

namespace {

bool Render(const QString& svg_path, const QDir& out_dir) {
  QSvgRenderer renderer(svg_path);
  if (!renderer.isValid()) {
    std::fprintf(stderr, "svg-render: %s is not a valid SVG\n", qPrintable(svg_path));
    return false;
  }
  const QString base = QFileInfo(svg_path).completeBaseName();
  for (const int scale : {1, 2}) {
    QImage image(renderer.defaultSize() * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    renderer.render(&painter);
    painter.end();
    const QString name = base + (scale == 1 ? ".png" : "@2x.png");
    if (!image.save(out_dir.filePath(name), "PNG")) {
      std::fprintf(stderr, "svg-render: cannot write %s\n", qPrintable(out_dir.filePath(name)));
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);  // fonts for the texts some pictures carry
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUT_DIR FILE.svg...\n", argv[0]);
    return 2;
  }
  const QDir out_dir(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(out_dir.path())) return 1;
  for (int i = 2; i < argc; ++i) {
    if (!Render(QString::fromLocal8Bit(argv[i]), out_dir)) return 1;
  }
  return 0;
}
