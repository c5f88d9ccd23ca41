// What the scale benchmarks share: the two generated workloads (cached on disk in the build
// folder), the real host behind the workspace, drawing the board into an off-screen frame, simple
// statistics, the process's peak resident memory, and the one line each figure is printed as.
// UI thread, except where a function says otherwise.
#pragma once

#include "host/command_channel.h"
#include "host/link_opener.h"
#include "host/main_window.h"
#include "host/native_bridge.h"
#include "host/native_dialogs.h"
#include "ui/board/board_view.h"
#include "ui/board/image_cache.h"
#include "workspace/workspace.h"

#include <QEvent>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A generated board: its image files and its project file.
struct Workload
{
    QString name;       // "A", "S", "S-camera", "H100k", "H1M", a format
    QStringList images; // one path per distinct image
    QString project;    // the project file, written by the program's own writer
    QSize imageSize;    // every image's size
    int items = 0;      // items on the board
};

// 100 JPEGs of 4000 x 3000 at quality 90, each once on the board at its natural size, 10 a row.
Workload workloadA();
// 1,000 items of 600 x 400 over 200 JPEGs of 6000 x 4000 at quality 90.
Workload workloadS();
// S with a 3:2 preview of 192 x 128 embedded in each JPEG's EXIF block, as cameras write them.
Workload workloadSCamera();
// 50 photos of 2000 x 1500 in one format, each once at its own size.
enum class ImageFormat { ProgressiveJpeg, Png, Webp, Avif };
Workload formatWorkload(ImageFormat format);
// 100,000 items of 64 x 48 over 100 JPEGs of that size: a large header, little image data.
Workload workloadH100k();
// The same with 1,000,000 items: a header of about 70 MB.
Workload workloadH1M();
// "A", "S", "H100k" or "H1M" from the command line; A when there is none.
Workload workloadFromArguments(const QStringList& arguments);

// The program's own host: the command channel with the real file commands behind the bridge the
// program uses. The window exists only because the bridge needs one; it is never shown.
struct RealHost
{
    RealHost();
    NativeDialogs dialogs;
    LinkOpener opener{QStringLiteral("https://olvarent.example")};
    CommandChannel channel;
    MainWindow window;
    NativeBridge bridge{dialogs, opener, channel, window};
};

inline constexpr QSize FRAME_SIZE(1920, 1080);

// A workspace over the real host and a 1920 x 1080 board that always shows the active project.
struct Board
{
    Board();
    RealHost host;
    Workspace workspace{host.bridge};
    ImageCache cache;
    BoardView view{workspace, cache};
    QImage frame{FRAME_SIZE, QImage::Format_ARGB32_Premultiplied};

    // Opens the project file through the workspace's open path and runs the event loop until it
    // is the active project; false when it could not be opened.
    bool open(const QString& path);
    // Draws one frame through the board's paint code; gives the milliseconds it took.
    double render();
    // Every item that intersects the frame shows its image as `shows` asks, given the lookup and
    // its size on screen (or its image failed).
    bool everyVisible(const std::function<bool(const ImageCache::Lookup&, QSizeF)>& shows);
    // Every item that intersects the frame has its image at the level it wants (or failed).
    bool everyVisibleFinal();
    // Every item that intersects the frame shows an image at least as large as it is on screen,
    // an embedded preview or a decoded level (or failed).
    bool everyVisibleSharp();
    // Draws frames, running the event loop in between, until every visible image is final.
    void renderUntilFinal();
    // Fits every item into the frame, as the "Fit all" command does, and gives the seconds until a
    // frame shows every visible image at its final level.
    double fitAllSeconds();
};

// Opening a project through the workspace's real open path with the board repainting whenever an
// image arrives, as the program's board does: seconds from the call to the first frame that shows
// the project, to the frame where every visible image is at least as large as on screen, and to
// the frame where every visible image shows its final level; -1 for what did not happen (the
// later two are waited for only with `waitForFinal`).
struct Opened
{
    double firstSeconds = -1;
    double sharpSeconds = -1;
    double finalSeconds = -1;
    // The size of an item on screen in the view the project was saved with.
    QSizeF itemOnScreen;
};
Opened openAndTime(const Workload& workload, bool waitForFinal);

// Decodes each distinct image of the workload to the level wanted for `onScreen`, as the image
// cache does, on every core at once from bytes already in memory: the floor of showing the
// workload's images at that size. Gives the seconds it took.
double parallelReducedDecodeSeconds(const Workload& workload, QSizeF onScreen);

// Counts the paint events of the widgets it is installed on.
class PaintCounter final : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Handles what events there are, sleeping until at least one arrives or `ms` milliseconds have
// passed. (processEvents with a time limit does not sleep: a loop over it would keep a core busy
// and take it from the workers whose results it waits for.)
void waitForEvents(int ms);

// Milliseconds since the epoch of the monotonic clock, the same in every process.
double monotonicMs();

// Runs the event loop until `done` holds and gives the longest gap between the ticks of a 2 ms
// timer, that is the longest time the event loop did not run.
double longestGapMs(const std::function<bool()>& done);

struct Stats
{
    double median = 0;
    double p95 = 0;
};
Stats stats(std::vector<double> values);
double median(std::vector<double> values);

// The process's peak resident memory (VmHWM) in bytes; resetPeakResident starts it again from the
// current resident memory.
qint64 peakResident();
void resetPeakResident();

// The bytes of one file, read into memory with plain reads.
QByteArray readWhole(const QString& path);

// One figure as a machine-readable line:
// BENCHROW <tab> scenario <tab> figure <tab> baseline <tab> ratio <tab> goal <tab> met|not met
// with "n/a" in the last column for a figure that has no goal.
void benchRow(const std::string& scenario, const std::string& figure, const std::string& baseline,
              const std::string& ratio, const std::string& goal, std::optional<bool> met);
std::string format(const char* pattern, double value);
std::string ratioText(double ratio);
