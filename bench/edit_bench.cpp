// The arrow-key move of every item of H100k and its undo, in a 1920 x 1080 window at fit-all:
// from the key (through the window's key handling) to the model change being done, and to the
// window's repaint being done as well; and the same for a quarter turn of every item (R) and its
// undo. Against building the moved item list alone, the least that a move must do, measured in
// the same run. Medians of ten.
#include "scale_support.h"
#include "ui/shell/key_handler.h"

#include <QApplication>
#include <QKeyEvent>

#include <cstdio>

namespace {

struct Timed
{
    double modelMs = 0;
    double shownMs = 0;
};

// Presses a key on the board and times the model's change and the repaint after it.
Timed press(Board& board, const PaintCounter& counter, QKeyCombination key)
{
    const int before = counter.paints;
    const ItemList* items = &board.workspace.active()->items();
    const qsizetype undo = board.workspace.active()->undoCount();
    const double start = monotonicMs();
    QKeyEvent down(QEvent::KeyPress, key.key(), key.keyboardModifiers());
    QApplication::sendEvent(&board.view, &down);
    const double changed = monotonicMs();
    QCoreApplication::sendPostedEvents();
    while (counter.paints == before)
        waitForEvents(5);
    const double shown = monotonicMs();
    QKeyEvent up(QEvent::KeyRelease, key.key(), key.keyboardModifiers());
    QApplication::sendEvent(&board.view, &up);
    if (board.workspace.active()->undoCount() == undo || items->isEmpty())
        std::printf("the key changed nothing\n");
    return {changed - start, shown - start};
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const Workload workload = workloadH100k();
    Board board;
    if (!board.open(workload.project)) {
        std::printf("workload %s could not be opened\n", qPrintable(workload.name));
        return 1;
    }
    ShellActions shell;
    shell.aboutOpen = [] { return false; };
    KeyHandler keys(board.view, board.workspace, shell);
    Doc* doc = board.workspace.active();
    doc->fit({FRAME_SIZE.width(), FRAME_SIZE.height()});
    doc->selectAll();
    PaintCounter counter;
    board.view.installEventFilter(&counter);
    board.view.show();
    board.renderUntilFinal();
    QCoreApplication::processEvents();

    std::vector<double> rebuilds;
    std::vector<double> moves;
    std::vector<double> movesShown;
    std::vector<double> undos;
    std::vector<double> undosShown;
    std::vector<double> turns;
    std::vector<double> turnUndos;
    for (int i = 0; i < 10; ++i) {
        const double start = monotonicMs();
        ItemList moved;
        moved.reserve(doc->items().size());
        for (const Item& item : doc->items())
            moved.append(Item{item.id, item.assetId, item.x + 1, item.y, item.w, item.h});
        rebuilds.push_back(monotonicMs() - start);

        const Timed move = press(board, counter, QKeyCombination(Qt::Key_Right));
        moves.push_back(move.modelMs);
        movesShown.push_back(move.shownMs);
        const Timed undo = press(board, counter, QKeyCombination(Qt::ControlModifier, Qt::Key_Z));
        undos.push_back(undo.modelMs);
        undosShown.push_back(undo.shownMs);
    }
    // The turns after the moves, so that each turn's step is encoded against the one before it
    // and each undo rebuilds a turned list from its history.
    for (int i = 0; i < 10; ++i) {
        turns.push_back(press(board, counter, QKeyCombination(Qt::Key_R)).modelMs);
        turns.push_back(press(board, counter, QKeyCombination(Qt::Key_R)).modelMs);
        turnUndos.push_back(
            press(board, counter, QKeyCombination(Qt::ControlModifier, Qt::Key_Z)).modelMs);
        turnUndos.push_back(
            press(board, counter, QKeyCombination(Qt::ControlModifier, Qt::Key_Z)).modelMs);
    }
    const std::string baseline = format("rebuild items %.1f ms", median(rebuilds));
    const double rebuild = median(rebuilds);
    const auto row = [&](const char* what, const std::vector<double>& times, bool goal) {
        const double ms = median(times);
        benchRow("6. edit H100k", format(what, ms), baseline, ratioText(ms / rebuild),
                 goal ? "<= 50 ms" : "none", goal ? std::optional<bool>(ms <= 50) : std::nullopt);
    };
    row("move all to model %.1f ms", moves, true);
    row("move all to repaint %.1f ms", movesShown, false);
    row("undo to model %.1f ms", undos, true);
    row("undo to repaint %.1f ms", undosShown, false);
    row("turn all to model %.1f ms", turns, true);
    row("undo turn to model %.1f ms", turnUndos, true);
    doc->dispose();
    return 0;
}
