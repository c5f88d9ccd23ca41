// Boards of other kinds, opened through the workspace's real open path (openAndTime): S-camera,
// whose JPEGs carry a preview in their EXIF block, until every visible image is at least as large
// as on screen; and a board of each other format until every visible image shows its final level,
// against decoding the same images to the same levels on every core in the same run, so that no
// format falls far behind the others.
#include "scale_support.h"

#include <QApplication>

#include <cstdio>

namespace {

void openCamera()
{
    const Workload camera = workloadSCamera();
    const Opened opened = openAndTime(camera, true);
    if (opened.finalSeconds < 0) {
        std::printf("workload %s could not be opened\n", qPrintable(camera.name));
        return;
    }
    const double sharpAfterFirst = opened.sharpSeconds - opened.firstSeconds;
    const std::string scenario = "9. open S-camera";
    benchRow(scenario, format("every image sharp %.2f s after the first frame", sharpAfterFirst),
             format("first frame %.2f s", opened.firstSeconds),
             ratioText(sharpAfterFirst / opened.firstSeconds), "<= 1.0 s", sharpAfterFirst <= 1.0);
    const double decodeSeconds = parallelReducedDecodeSeconds(camera, opened.itemOnScreen);
    benchRow(scenario, format("final levels %.2f s", opened.finalSeconds),
             format("parallel reduced decodes %.2f s", decodeSeconds),
             ratioText(opened.finalSeconds / decodeSeconds), "none", std::nullopt);
}

void openFormat(ImageFormat kind)
{
    const Workload workload = formatWorkload(kind);
    const Opened opened = openAndTime(workload, true);
    if (opened.finalSeconds < 0) {
        std::printf("workload %s could not be opened\n", qPrintable(workload.name));
        return;
    }
    const double decodeSeconds = parallelReducedDecodeSeconds(workload, opened.itemOnScreen);
    benchRow("10. open 50 " + workload.name.toStdString(),
             format("final levels %.2f s", opened.finalSeconds),
             format("parallel reduced decodes %.2f s", decodeSeconds),
             ratioText(opened.finalSeconds / decodeSeconds), "none", std::nullopt);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    openCamera();
    for (const ImageFormat kind :
         {ImageFormat::ProgressiveJpeg, ImageFormat::Png, ImageFormat::Webp, ImageFormat::Avif})
        openFormat(kind);
    return 0;
}
