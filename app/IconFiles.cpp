// Writes the program's icon as PNG files for the desktop's menus, at the sizes the icon theme
// asks for: the 32 × 32 drawing itself, and each larger size by whole pixels, so the picture
// stays as sharp as in the window's title bar. Run at build time; the drawing stays in one place.
//
//   exportador-icono FOLDER   → FOLDER/32x32/exportador.png, FOLDER/64x64/…, FOLDER/128x128/…
#include "app/ProgramIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Uso: exportador-icono CARPETA\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QGuiApplication application(qtArgc, argv);
    const QImage drawn = app::programIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    for (const int size : {32, 64, 128}) {
        const QString folder = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/%1x%1").arg(size);
        if (!QDir().mkpath(folder)) return 1;
        const QImage scaled = drawn.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        if (!scaled.save(folder + QStringLiteral("/exportador.png"), "PNG")) {
            std::fprintf(stderr, "No se pudo escribir el icono en %s\n", folder.toLocal8Bit().constData());
            return 1;
        }
    }
    return 0;
}
