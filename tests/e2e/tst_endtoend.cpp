#include "CheckDeadline.h"
#include "ProgramDriver.h"
#include "StillnessWatch.h"
#include "StoredCaseCheck.h"

#include "../support/IsolatedEnvironment.h"
#include "../support/SolidJpeg.h"
#include "../support/TemporaryBundle.h"
#include "controllers/GMCaseSceneBuilder.h"
#include "localcloud/Backend.h"
#include "localcloud/DocumentEngine.h"
#include "documents/CasePhotosModel.h"
#include "storage/GMCaseCalibrationInfo.h"
#include "storage/GMCaseFile.h"
#include "storage/GMLocalFileCaseDataProvider.h"
#include "storage/RequiredImageType.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

namespace {

// The window's place and size, seeded into the settings the window restores. Left of the
// screen's centre, where the windows of other tests, centred, cover less of it.
constexpr QPoint WindowPosition(40, 40);
constexpr QSize WindowSize(1100, 800);

constexpr QSize PhotoSize(1200, 800);
const QColor FrontalPhotoColour(196, 140, 112);
const QColor RetractedPhotoColour(200, 60, 70);
// The frontal photo's mouth: lips around a dark inside, low in the middle of the photo, clear of
// the places where the pages show the photo's own colour.
const QColor LipColour(150, 40, 50);
const QColor MouthInsideColour(40, 10, 15);
constexpr QPoint MouthCentre(600, 560);
constexpr QSize LipRadii(120, 50);
constexpr QSize MouthInsideRadii(90, 28);

// What the screens show, in window coordinates of a window of WindowSize; the menu bar takes
// the top 43 rows, and dialogs are centred in the page below it. A modal dialog dims everything
// else, the menu bar included.
const QColor White(255, 255, 255);
const QColor DimmedWhite(191, 191, 191);
// The menu bar and the pages' header bar have the dark theme's background; the log-in,
// sign-up and save dialogs dim it with their veil.
const QColor MenuBar(57, 57, 57);
const QColor DimmedMenuBar(92, 92, 92);
const QColor Accent(123, 209, 229);
const QColor PuckBlue(123, 209, 229);

const QList<Landmark> LoginScreen{
    {QStringLiteral("background"), {10, 60}, QColor(34, 52, 62)},
    {QStringLiteral("tooth of the header image"), {550, 300}, White},
    {QStringLiteral("ring of the header image"), {324, 345}, PuckBlue},
    // Exact: a dialog still fading out takes the clicks meant for the screen.
    {QStringLiteral("menu bar, not dimmed"), {1000, 20}, MenuBar, 2},
};
const QPoint CreateAccountButton(480, 724);
const QPoint LoginButton(660, 724);

const QList<Landmark> SignupForm{
    {QStringLiteral("dialog"), {385, 160}, White},
    {QStringLiteral("image above the form"), {520, 220}, PuckBlue},
    {QStringLiteral("Sign Up button"), {500, 660}, Accent},
    {QStringLiteral("dimmed menu bar"), {1000, 20}, DimmedMenuBar},
};

// The dialog shrinks to the success page: the form's place below it is dimmed background.
const QList<Landmark> SignupSuccess{
    {QStringLiteral("image of the success page"), {515, 393}, PuckBlue},
    {QStringLiteral("dimmed background below the dialog"), {550, 600}, QColor(89, 103, 109)},
    {QStringLiteral("dimmed menu bar"), {1000, 20}, DimmedMenuBar},
};

const QList<Landmark> LoginDialog{
    {QStringLiteral("dialog"), {400, 320}, White},
    {QStringLiteral("Login button"), {420, 460}, Accent},
    {QStringLiteral("dimmed tooth above the dialog"), {550, 260}, DimmedWhite},
    {QStringLiteral("dimmed menu bar"), {1000, 20}, DimmedMenuBar},
};

// The empty gallery: its welcome view, and no "Initializing..." dialog over it.
const QList<Landmark> WelcomeGallery{
    {QStringLiteral("header bar"), {600, 60}, MenuBar},
    {QStringLiteral("New Case button"), {960, 70}, Accent},
    {QStringLiteral("page"), {200, 300}, QColor(252, 252, 252)},
    {QStringLiteral("letter l of the welcome text"), {499, 414}, QColor(74, 74, 74)},
    {QStringLiteral("menu bar, not dimmed"), {1000, 20}, MenuBar, 2},
};
const QPoint NewCaseButton(1010, 80);

// The gallery of the one case: its card, with the frontal photo as its picture.
const QList<Landmark> GalleryWithCard{
    {QStringLiteral("header bar"), {600, 60}, MenuBar},
    {QStringLiteral("picture of the card"), {75, 238}, FrontalPhotoColour},
    {QStringLiteral("Open button of the card"), {150, 260}, Accent},
    {QStringLiteral("no welcome text"), {499, 414}, QColor(252, 252, 252)},
    {QStringLiteral("menu bar, not dimmed"), {1000, 20}, MenuBar, 2},
};
const QPoint OpenCaseButton(150, 260);

// The drawer of the workflow's steps, dark, over the page its veil lightens.
const QPoint MenuButton(32, 80);
const QList<Landmark> NavigationMenu{
    {QStringLiteral("drawer"), {100, 650}, MenuBar},
    {QStringLiteral("ring of the drawer's logo"), {115, 48}, PuckBlue},
    {QStringLiteral("tooth of the drawer's logo"), {115, 100}, White},
    {QStringLiteral("dimmed menu bar"), {1000, 20}, QColor(173, 173, 173)},
};
const QPoint GalleryMenuItem(78, 222);
// Where the card shows the patient's names, compared every other pixel.
const QRect CardNameArea(138, 197, 200, 20);
constexpr int CardNameStep = 2;

const QColor DarkPage(59, 59, 59);
const QColor DisabledGrey(211, 211, 211);

// The case information page of a new case: empty names, no photos, Next disabled.
const QList<Landmark> NewCaseDetails{
    {QStringLiteral("page"), {50, 400}, DarkPage},
    {QStringLiteral("empty frontal cell"), {200, 400}, QColor(236, 238, 241)},
    {QStringLiteral("disabled Next button"), {950, 80}, DisabledGrey},
    {QStringLiteral("menu bar, not dimmed"), {1000, 20}, MenuBar, 2},
};
const QPoint FirstNameField(340, 208);
const QPoint LastNameField(750, 208);
const QPoint FrontalCell(225, 420);
const QPoint RetractedCell(387, 420);
const QPoint NextButton(950, 80);

// The file dialog, opened at the folder of the two photos; the first file is the current one.
const QPoint FrontalFileRow(350, 340);
const QPoint RetractedFileRow(350, 380);
const QPoint OpenFileButton(797, 566);
// Dark as the window, the chosen row tinted by the accent.
const QColor ChosenRow(81, 94, 97);
QList<Landmark> fileDialogOn(const QPoint &row)
{
    return {
        {QStringLiteral("dialog"), {300, 450}, QColor(66, 66, 66)},
        {QStringLiteral("chosen file"), {290, row.y() - 7}, ChosenRow, 8},
        {QStringLiteral("page behind"), {50, 400}, DarkPage},
    };
}

// Both photos in their cells, the progress dialog gone: Next is enabled.
const QList<Landmark> DetailsWithFrontal{
    {QStringLiteral("frontal photo in its cell"), {260, 385}, FrontalPhotoColour},
    {QStringLiteral("enabled Next button"), {950, 80}, Accent},
    {QStringLiteral("menu bar, not dimmed"), {1000, 20}, MenuBar, 2},
};
const QList<Landmark> DetailsWithBoth = DetailsWithFrontal
    + QList<Landmark>{{QStringLiteral("retracted photo in its cell"), {387, 385}, RetractedPhotoColour}};

// The face setup page once the wizard ends: the rotation slider instead of the wizard's steps.
const int WizardButtonRow = 740;
constexpr int WizardClickRetryMs = 5000;
// The wizard's Accept button under the pointer, once the program has taken the pointer's arrival.
const QColor HoveredAccent(115, 196, 215);
constexpr int HoveredAccentTolerance = 3;
const QList<Landmark> RotationControls{
    {QStringLiteral("frontal photo"), {200, 400}, FrontalPhotoColour},
    {QStringLiteral("enabled Next button"), {950, 80}, Accent},
    {QStringLiteral("filled part of the rotation slider"), {400, 751}, QColor(157, 236, 255), 10},
};

// The wizard's outlines while the user fits them, and the canvas they are fitted on.
const QColor OutlineColour(64, 224, 208);
constexpr int OutlineTolerance = 30;
const QRect FaceSetupCanvas(0, 120, 1030, 580);
// The vertical guides' handles: teal circles with a white bar, in a row at the top of the canvas.
const QColor GuideHandleColour(55, 167, 160);
constexpr int GuideHandleRow = 135;
constexpr int GuideHandleWidth = 30;
// The outline must lie on the mouth within this many pixels after its drag.
constexpr int FittedOutlineSlack = 12;
constexpr int WizardSteps = 4;

// The two match steps: the retracted photo first, then the frontal one with Next enabled.
const QList<Landmark> RetractedMatchStep{
    {QStringLiteral("retracted photo"), {300, 300}, RetractedPhotoColour},
    {QStringLiteral("Accept button"), {845, 767}, Accent},
    {QStringLiteral("disabled Next button"), {950, 80}, DisabledGrey},
};
const QPoint RetractedMatchAccept(845, 767);
const QList<Landmark> FrontalMatchStep{
    {QStringLiteral("frontal photo"), {300, 300}, FrontalPhotoColour},
    {QStringLiteral("Accept button"), {845, 742}, Accent},
    {QStringLiteral("step back button"), {215, 742}, Accent},
    {QStringLiteral("enabled Next button"), {950, 80}, Accent},
};
const QPoint FrontalMatchAccept(845, 742);

// The tile of the chosen tool, seen left of its picture; the others have none.
const QColor ChosenTool(117, 194, 212);
const Landmark ChosenSelectTool{QStringLiteral("chosen select tool"), {17, 160}, ChosenTool, 6};
const Landmark ChosenSimulationTool{QStringLiteral("chosen simulation tool"), {17, 470}, ChosenTool, 6};
// A tool button is clicked again when its tile has not shown it chosen for this long.
constexpr int ToolClickRetryMs = 5000;
// The design page as it first shows a case: the frontal photo on the canvas, the select tool
// chosen, and both photos in the strip below.
const QList<Landmark> DesignPage{
    {QStringLiteral("header bar"), {600, 60}, MenuBar},
    ChosenSelectTool,
    {QStringLiteral("frontal photo on the canvas"), {300, 400}, FrontalPhotoColour},
    {QStringLiteral("frontal photo in the strip"), {75, 745}, FrontalPhotoColour},
    {QStringLiteral("retracted photo in the strip"), {208, 745}, RetractedPhotoColour},
    {QStringLiteral("menu bar, not dimmed"), {1000, 20}, MenuBar, 2},
};
// Where the canvas is compared with the screenshot taken before the restart: the canvas
// below its tool row, every 40 pixels.
const QRect ComparedCanvas(80, 180, 1010, 450);
constexpr int ComparedCanvasStep = 40;
// How long the canvas must stay the same at least to count as settled.
constexpr int SettleMs = 2000;

const QPoint SelectTool(37, 160);
const QPoint SimulationTool(37, 490);
const QPoint CanvasMiddle(600, 400);
// Photo without anything drawn on it, where a click takes the selection away.
const QPoint EmptyCanvas(200, 560);
// Teeth outside the view the page first shows come into it when it is zoomed out.
constexpr int ZoomOutStepsAtOnce = 10;
const QPoint FirstMaterial(780, 211);
const QPoint SecondMaterial(780, 259);
// The simulation on, and the material's row marked while the mouse is still on it.
const QList<Landmark> Simulation{ChosenSimulationTool};
const QColor ChosenMaterialRow(82, 82, 82);
QList<Landmark> simulationWithMaterial(const QPoint &row)
{
    return Simulation + QList<Landmark>{{QStringLiteral("chosen material"), {980, row.y()}, ChosenMaterialRow, 6}};
}
// Where the teeth are looked for: the canvas below its tool row, left of the material panel.
const QRect TeethSearchArea(80, 175, 600, 460);
// A few teeth's worth: the outlines of teeth without the simulation have none of that colour.
constexpr int LeastToothPixels = 500;
// The smile counts as in the mouth when it lies within the lips give or take this many pixels.
constexpr int MouthSlack = 6;
// The accept button of the proportion guide the face set-up places on the lips.
const QColor GuideAcceptColour(40, 170, 80);
constexpr int GuideAcceptTolerance = 30;
// A tooth is dragged down onto the dark inside of the mouth below the teeth, this many pixels
// beyond its own height, once the view is zoomed in this many wheel steps (about 2.2 times); the
// page's fit button brings the view back.
constexpr int ToothDragBeyond = 10;
constexpr int ZoomInSteps = 18;
const QPoint FitToViewButton(855, 673);
const QString PageSaved = QStringLiteral("Lightweight Save: active scene saved");

// The calibration: the caliper as it first stands over the mouth once the view is fitted, its
// accept button right of its length slider; accepted, the tool measures, with a button below
// the calibrated span that adds a measure.
const QPoint CalibrateTool(37, 417);
const QList<Landmark> Caliper{
    {QStringLiteral("chosen calibrate tool"), {17, 400}, ChosenTool, 6},
    {QStringLiteral("caliper's accept button"), {600, 545}, QColor(235, 235, 235), 6},
};
const QPoint CaliperAccept(617, 545);
const QList<Landmark> MeasureTool{
    {QStringLiteral("chosen measure tool"), {17, 400}, ChosenTool, 6},
    {QStringLiteral("button adding a measure"), {448, 515}, QColor(235, 235, 235), 6},
    {QStringLiteral("pin of the calibrated span"), {448, 460}, QColor(250, 200, 60), 20},
};
const QPoint AddMeasureButton(461, 515);

// The variation bar under the canvas: its buttons, and where the rename button reaches once
// there are two variations.
const QPoint AddVariationButton(55, 668);
const QPoint FirstVariationButton(21, 668);
const QPoint SecondVariationButton(53, 668);
const QList<Landmark> TwoVariations{
    {QStringLiteral("rename button moved right by a second variation"), {212, 668}, White, 8},
};
const QList<Landmark> SecondVariationChosen = TwoVariations
    + QList<Landmark>{{QStringLiteral("second variation chosen"), {47, 658}, Accent, 30}};
const QList<Landmark> FirstVariationChosen = TwoVariations
    + QList<Landmark>{{QStringLiteral("first variation chosen"), {15, 658}, Accent, 30}};
const QPoint CopyDesignButton(492, 441);
// The simulation's actions at the right edge of the canvas: its second one whitens.
const QPoint WhiteningAction(1059, 380);
const int WhiteningSliderRow = 208;
const QRect WhiteningSliderTrack(750, 198, 260, 20);
const QList<Landmark> WhiteningPanel{
    {QStringLiteral("whitening action chosen"), {1059, 360}, Accent, 40},
    {QStringLiteral("panel of the sliders"), {960, 160}, QColor(57, 57, 57), 10},
};
// Two pictures show one design alike when the smile's place and size, measured in widths of the
// lips, differ by no more than this.
constexpr double SameSmileSlack = 0.08;

// Of a tooth filled with a material: light, and warmer than the white of handles and panels.
bool isToothColour(const QColor &colour)
{
    return colour.red() >= 225 && qAbs(colour.red() - colour.green()) <= 10
        && colour.red() - colour.blue() >= 3 && colour.red() - colour.blue() <= 45;
}

const QList<Landmark> ExportPage{
    {QStringLiteral("header bar"), {600, 60}, MenuBar},
    {QStringLiteral("frontal photo in the view"), {300, 300}, FrontalPhotoColour},
    {QStringLiteral("single layout chosen"), {30, 660}, Accent, 30},
    // The design page has its variations' buttons at the same place, but no settings panel.
    {QStringLiteral("panel of the settings"), {600, 650}, QColor(230, 230, 230)},
    {QStringLiteral("menu bar, not dimmed"), {1000, 20}, MenuBar, 2},
};
// The view above the settings, where the export page shows the design.
const QRect ExportView(0, 120, 1040, 490);
const QPoint FormatSelector(520, 725);
const QPoint SaveButton(1015, 742);
// Dark as the page, below the file type and beside its centred buttons.
const QList<Landmark> SaveDialog{
    {QStringLiteral("dialog"), {500, 446}, MenuBar},
    {QStringLiteral("Cancel button, above its caption"), {484, 462}, Accent},
    {QStringLiteral("dimmed menu bar"), {1000, 20}, DimmedMenuBar},
};
const QPoint FolderField(550, 340);
const QPoint FileNameField(550, 392);
const QPoint ConfirmSaveButton(616, 478);
// The first size of the default ratio, 3:2.
constexpr QSize ExportSize(1920, 1280);

// Where the screenshots of a failed run are kept: the temporary folder the test was given.
QString s_keptScreenshotsRoot;

struct Account
{
    QString firstName;
    QString lastName;
    QString phoneNumber;
    QString email;
    QString password;
};

const Account TestAccount{QStringLiteral("Avery"), QStringLiteral("Lindqvist"), QStringLiteral("5550142"),
                          QStringLiteral("avery.lindqvist@example.com"), QStringLiteral("smile-design-42")};

template<typename T>
bool finished(const QFuture<T> &future)
{
    return QTest::qWaitFor([&future] { return future.isFinished(); }, millisecondsLeft(checkDeadline()));
}

// The middle of the first run of at least minimumLength pixels of the colour in the row, or -1.
int runMiddle(const QImage &shot, int y, const QColor &colour, int tolerance, int minimumLength)
{
    int start = -1;
    for (int x = 0; x <= shot.width(); ++x) {
        const bool matches = x < shot.width() && y < shot.height()
            && colourMatches(shot.pixelColor(x, y), colour, tolerance);
        if (matches && start < 0)
            start = x;
        if (!matches && start >= 0) {
            if (x - start >= minimumLength)
                return (start + x) / 2;
            start = -1;
        }
    }
    return -1;
}

// The reference's colours at points spread over the area, to be seen again later.
QList<Landmark> landmarksOf(const QImage &reference, const QRect &area, int step, const QString &name)
{
    QList<Landmark> landmarks;
    for (int y = area.top(); y <= area.bottom(); y += step) {
        for (int x = area.left(); x <= area.right(); x += step)
            landmarks.append({name, {x, y}, reference.pixelColor(x, y)});
    }
    return landmarks;
}

// Whether every landmark matches in the screenshot.
bool shows(const QImage &shot, const QList<Landmark> &landmarks)
{
    return std::all_of(landmarks.cbegin(), landmarks.cend(), [&shot](const Landmark &landmark) {
        return shot.rect().contains(landmark.at)
            && colourMatches(shot.pixelColor(landmark.at), landmark.colour, landmark.tolerance);
    });
}

// How many pixels of the area are dark, as the letters of a text are.
int darkPixels(const QImage &shot, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += qGray(shot.pixel(x, y)) < 128 ? 1 : 0;
    }
    return count;
}

int toothPixels(const QImage &shot, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += isToothColour(shot.pixelColor(x, y)) ? 1 : 0;
    }
    return count;
}

// The longest unbroken run of tooth pixels down the column x between the rows of the area: its
// top row and its length, 0 when the column has none.
QPair<int, int> longestToothRun(const QImage &shot, int x, const QRect &area)
{
    QPair<int, int> longest(area.top(), 0);
    int runTop = area.top();
    for (int y = area.top(); y <= area.bottom() + 1; ++y) {
        if (y <= area.bottom() && isToothColour(shot.pixelColor(x, y)))
            continue;
        if (y - runTop > longest.second)
            longest = {runTop, y - runTop};
        runTop = y + 1;
    }
    return longest;
}

// The middle of the central incisor right of the smile's middle, where the design shows it: the
// tallest tooth there, whose columns hold the longest runs of tooth pixels. The smile is
// symmetric about its midline, so the box of all teeth is centred on it. A null point when no
// tooth shows right of the middle.
QPoint centralIncisorMiddle(const QImage &shot, const QRect &teeth)
{
    const QRect area = teeth & shot.rect();
    const int from = area.center().x();
    const int to = std::min(area.right(), from + area.width() / 4);
    QList<int> heights;
    for (int x = from; x <= to; ++x)
        heights.append(longestToothRun(shot, x, area).second);
    const int tallest = heights.isEmpty() ? 0 : *std::max_element(heights.cbegin(), heights.cend());
    if (tallest == 0)
        return {};
    // The widest span of columns nearly as tall as the tallest: the central incisor, not a
    // sliver of the other one at the middle, nor the narrower and shorter lateral beside it.
    const int tall = tallest * 9 / 10;
    int widestFirst = 0;
    int widestLength = 0;
    for (int first = 0; first < heights.size();) {
        int last = first;
        while (last < heights.size() && heights.at(last) >= tall)
            ++last;
        if (last - first > widestLength) {
            widestFirst = first;
            widestLength = last - first;
        }
        first = last + 1;
    }
    const int x = from + widestFirst + widestLength / 2;
    const QPair<int, int> run = longestToothRun(shot, x, area);
    return {x, run.first + run.second / 2};
}

// The bounding box of the pixels of the area that pass the test; a null rectangle when none does.
template<typename Test>
QRect boxOf(const QImage &shot, const QRect &area, Test passes)
{
    QRect box;
    const QRect within = area & shot.rect();
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            if (passes(shot.pixelColor(x, y)))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

QRect colourBox(const QImage &shot, const QRect &area, const QColor &colour, int tolerance)
{
    return boxOf(shot, area, [&colour, tolerance](const QColor &seen) { return colourMatches(seen, colour, tolerance); });
}

// Where the view stands, to the pixel: the boxes of the photo, the lips and the inside of the
// mouth. Sparse samples of the picture would not tell: near its end an animated zoom moves it by
// less than a pixel a frame, and a loaded machine draws few frames. Nor would all its pixels: a
// selection's outline runs along it. No value while a landmark does not match, or no lips show.
using ViewBoxes = std::array<QRect, 3>;
std::optional<ViewBoxes> viewBoxes(const QImage &shot, const QList<Landmark> &landmarks, const QRect &area)
{
    const ViewBoxes boxes{colourBox(shot, area, FrontalPhotoColour, 30), colourBox(shot, area, LipColour, 30),
                          colourBox(shot, area, MouthInsideColour, 20)};
    if (!shows(shot, landmarks) || boxes[1].isNull())
        return std::nullopt;
    return boxes;
}

// Teeth as any picture of a design shows them: filled with a material, or outlined in white.
bool isLight(const QColor &colour)
{
    return std::min({colour.red(), colour.green(), colour.blue()}) >= 185 && colour.red() - colour.blue() <= 50;
}

// The frontal photo's photo frame: the lips' box, and the box of the smile drawn in them.
struct SmileInMouth
{
    QRect lips;
    QRect smile;

    bool isValid() const { return lips.width() > 20 && smile.width() > 10; }
    // The smile's centre and size, in widths of the lips from the lips' centre.
    QRectF relativeSmile() const
    {
        const double unit = lips.width();
        return {(smile.center().x() - lips.center().x()) / unit, (smile.center().y() - lips.center().y()) / unit,
                smile.width() / unit, smile.height() / unit};
    }
    QString describe() const
    {
        const QRectF r = relativeSmile();
        return QStringLiteral("smile at (%1, %2) of size %3 x %4 lip widths")
            .arg(r.x(), 0, 'f', 3)
            .arg(r.y(), 0, 'f', 3)
            .arg(r.width(), 0, 'f', 3)
            .arg(r.height(), 0, 'f', 3);
    }
};

// The smile is looked for around the lips only, where nothing else of the page is light.
SmileInMouth smileIn(const QImage &shot, const QRect &area)
{
    SmileInMouth found;
    found.lips = colourBox(shot, area, LipColour, 30);
    if (found.lips.isNull())
        return found;
    const QRect around = found.lips.adjusted(-found.lips.width() / 2, -found.lips.height(), found.lips.width() / 2,
                                             found.lips.height());
    found.smile = boxOf(shot, around & area, isLight);
    return found;
}

// Whether two pictures show the same smile in the same mouth, at whatever scale.
QString smileDifference(const SmileInMouth &expected, const SmileInMouth &seen)
{
    if (!expected.isValid() || !seen.isValid())
        return QStringLiteral("no smile found in a mouth");
    const QRectF a = expected.relativeSmile();
    const QRectF b = seen.relativeSmile();
    const bool same = qAbs(a.x() - b.x()) <= SameSmileSlack && qAbs(a.y() - b.y()) <= SameSmileSlack
        && qAbs(a.width() - b.width()) <= SameSmileSlack && qAbs(a.height() - b.height()) <= SameSmileSlack;
    return same ? QString() : QStringLiteral("expected the %1, saw the %2").arg(expected.describe(), seen.describe());
}

QByteArray frontalPhotoJpeg()
{
    QImage photo(PhotoSize, QImage::Format_RGB32);
    photo.fill(FrontalPhotoColour);
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(LipColour);
    painter.drawEllipse(MouthCentre, LipRadii.width(), LipRadii.height());
    painter.setBrush(MouthInsideColour);
    painter.drawEllipse(MouthCentre, MouthInsideRadii.width(), MouthInsideRadii.height());
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPG", 95);
    return bytes;
}

// A stored case as the program leaves it once both photos are matched and a design is made;
// the fault names the one thing that is then taken away or spoilt.
enum class CaseFault {
    None,
    NoRetractedPhoto,
    UnreadableFrontalPhoto,
    NoRotation,
    NoMidline,
    NoFrontalMatchLine,
    NoRetractedMatchLine,
    NoVariation,
    DamagedScene,
    // The cloud took the scene: the bundle keeps no scene file.
    SceneOnlyInBackend,
    SceneNowhere,
};

// Moves the scene's file into a scene document of the local backend in backendFolder, or
// only removes it.
bool moveSceneIntoBackend(const QString &sceneFile, const QString &scenePath, const QString &backendFolder)
{
    QFile file(sceneFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    if (!backendFolder.isEmpty()) {
        localcloud::Backend *backend = localcloud::Backend::open(backendFolder);
        if (!backend)
            return false;
        backend->documents().seed(scenePath, firebase::firestore::MapFieldValue{
            {"scene_data", firebase::firestore::FieldValue::Blob(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                                                 size_t(bytes.size()))}});
        localcloud::Backend::close();
    }
    return file.remove();
}

bool storeCase(const QString &bundlePath, CaseFault fault, const QString &backendFolder)
{
    const auto provider = std::make_shared<GMLocalFileCaseDataProvider>(bundlePath);
    GMCaseFile caseFile(QUuid::createUuid());
    caseFile.setDataProvider(provider);
    caseFile.createDefaultPhotos();
    caseFile.setFirstName(TestAccount.firstName);
    caseFile.setLastName(TestAccount.lastName);

    QImage frontal(PhotoSize, QImage::Format_RGB32);
    frontal.fill(FrontalPhotoColour);
    QImage retracted(PhotoSize, QImage::Format_RGB32);
    retracted.fill(RetractedPhotoColour);
    if (!finished(caseFile.setCasePhoto(frontal, {}, RequiredFrontal)))
        return false;
    caseFile.updatePhotoPresence(RequiredFrontal);
    if (fault != CaseFault::NoRetractedPhoto) {
        if (!finished(caseFile.setCasePhoto(retracted, {}, RequiredRetracted)))
            return false;
        caseFile.updatePhotoPresence(RequiredRetracted);
    }

    GMCaseCalibrationInfo &calibration = *caseFile.calibrationInfo();
    if (fault != CaseFault::NoRotation)
        calibration.setMainPhotoRotation(-2.5f);
    if (fault != CaseFault::NoMidline)
        calibration.setMidlineX(610);
    if (fault != CaseFault::NoFrontalMatchLine)
        calibration.primaryMatchLine() = QLineF(420, 430, 780, 430);
    if (fault != CaseFault::NoRetractedMatchLine)
        calibration.secondaryMatchLine() = QLineF(300, 410, 900, 415);
    caseFile.setCalibrationDirty();

    QString sceneId;
    if (fault != CaseFault::NoVariation) {
        const GMCaseSceneBuilder builder(caseFile.calibrationInfo());
        sceneId = caseFile.addScene({builder.buildDesignScene(caseFile.localCasePhotoPath(RequiredFrontal),
                                                              caseFile.localCasePhotoPath(RequiredRetracted), true)},
                                    QStringLiteral("Design"));
    }
    const QFuture<bool> saved = caseFile.save(true);
    if (!finished(saved) || !saved.result())
        return false;

    switch (fault) {
    case CaseFault::UnreadableFrontalPhoto:
        return writeBytes(caseFile.localCasePhotoPath(RequiredFrontal), QByteArray("not a photo"));
    case CaseFault::DamagedScene:
        return finished(provider->writeSceneData(QUuid::fromString(sceneId), QByteArray(64, '\xff')));
    case CaseFault::SceneOnlyInBackend:
    case CaseFault::SceneNowhere:
        return moveSceneIntoBackend(bundlePath + sceneId + QStringLiteral(".scene"),
                                    QStringLiteral("gmr_cases/%1/scenes/%2").arg(caseFile.id().toString(), sceneId),
                                    fault == CaseFault::SceneOnlyInBackend ? backendFolder : QString());
    default:
        return true;
    }
}

} // namespace

Q_DECLARE_METATYPE(CaseFault)

class TestEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void storedCaseCheck_data();
    void storedCaseCheck();
    void designACaseAndReopenIt();

private:
    // Settings as a returning user's window left them, and a folder of two photos to import.
    bool seedSettings();
    QString settingsPath() const;

    bool startProgram();
    bool showsLoginScreen();
    bool signUp(const Account &account);
    bool logIn(const Account &account);
    bool showsGallery(const QList<Landmark> &landmarks);
    bool startNewCase(const ExpectedCase &names);
    bool importPhoto(const QPoint &cell, const QPoint &fileRow, const QList<Landmark> &afterwards);
    bool finishFaceSetup();
    // Drags the lip outline of the wizard's last step onto the lips of the photo.
    bool fitLipOutline();
    // Drags the midline's handle over the middle of the mouth.
    bool placeMidlineOnTheMouth();
    bool matchPhotos();
    bool simulateWithMaterial(const QPoint &material);
    // Clicks the accept button of the proportion guide on the lips.
    bool acceptProportionGuide();
    // Whether the teeth of the simulation lie in the lips of the photo.
    bool smileIsInTheMouth();
    // Selects the central incisor and drags it down, then waits for the page's save.
    bool dragATooth();
    // Clicks a tool's button until its tile shows it chosen: on the X server the suite's GL
    // tests share, a window of another test shown at that moment may take the click, and
    // choosing the chosen tool again changes nothing.
    bool chooseTool(const QPoint &button, const Landmark &chosen);
    // Calibrates at the caliper's first length and adds a measure, then waits for the page's save.
    bool calibrateAndMeasure();
    // A copy of the design shown, then shown itself.
    bool copyDesign();
    bool whitenFully();
    // The design as a user leaves it: a screenshot without the simulation's panel or a frame.
    QImage leftDesign(const QString &name);
    // Waits until the design page shows the variation chosen and its canvas as it was left.
    bool showsDesignAsLeft(const QString &name, const QList<Landmark> &variation, const QImage &left);
    // Waits until a screenshot passes the test, for at most withinMs when it is not negative.
    template<typename Test>
    bool waitForImage(const QString &name, Test shows, int withinMs = -1);
    // The first screenshot that passes the test; null when none did in time. A single
    // screenshot can be wrong: the window of another program may have lain over this one until
    // it was raised, and the raised window needs a moment to draw again.
    template<typename Test>
    QImage imageShowing(const QString &name, Test shows, int withinMs = -1);
    bool exportPng(const QString &fileName);
    bool quitByShortcut();
    // A screenshot once what is read from the screen has come to rest, as the watch tells: the
    // page may still move its view into place after it shows. The reading has no value while the
    // screen is not yet the one waited for.
    template<typename Reading, typename Read>
    QImage stillScreenshot(const QString &name, StillnessWatch<Reading> watch, Read read);
    // A still screenshot in which the view of the photo in the area stayed in place and every
    // landmark matches. With movedFrom, only once the view has moved away from where it stood
    // in that screenshot, taken before a step that moves it.
    QImage settledScreenshot(const QString &name, const QList<Landmark> &landmarks, const QRect &area,
                             const QImage &movedFrom = QImage());
    QString exportFolder() const;
    QString storedBundlePath() const;
    bool scenesOnlyInTheCloud() const;

    std::unique_ptr<IsolatedEnvironment> m_environment;
    std::unique_ptr<QTemporaryDir> m_screenshots;
    std::unique_ptr<ProgramDriver> m_driver;
};

void TestEndToEnd::init()
{
    m_environment = std::make_unique<IsolatedEnvironment>();
    m_screenshots = std::make_unique<QTemporaryDir>(s_keptScreenshotsRoot + QStringLiteral("/tst_endtoend-XXXXXX"));
    QVERIFY(m_environment->isValid());
    QVERIFY(m_screenshots->isValid());
    m_driver = std::make_unique<ProgramDriver>(*m_environment, m_screenshots->path(), checkDeadline());
}

void TestEndToEnd::cleanup()
{
    m_driver.reset();
    if (QTest::currentTestFailed()) {
        m_screenshots->setAutoRemove(false);
        QFile::copy(m_environment->logFolder() + QStringLiteral("/GlimoraLog.txt"),
                    m_screenshots->filePath(QStringLiteral("GlimoraLog.txt")));
        QFile::copy(settingsPath(), m_screenshots->filePath(QStringLiteral("Glimora.conf")));
        qInfo().noquote() << "screenshots, the program's log and settings kept in" << m_screenshots->path();
    }
    m_screenshots.reset();
    m_environment.reset();
}

void TestEndToEnd::storedCaseCheck_data()
{
    QTest::addColumn<CaseFault>("fault");
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<QString>("problem");

    QTest::newRow("complete") << CaseFault::None << TestAccount.firstName << QString();
    QTest::newRow("other name") << CaseFault::None << QStringLiteral("Ava")
                                << QStringLiteral("names are \"Avery\" \"Lindqvist\"");
    QTest::newRow("no retracted photo") << CaseFault::NoRetractedPhoto << TestAccount.firstName
                                        << QStringLiteral("retracted photo not set");
    QTest::newRow("unreadable frontal photo") << CaseFault::UnreadableFrontalPhoto << TestAccount.firstName
                                              << QStringLiteral("frontal photo unreadable");
    QTest::newRow("no rotation") << CaseFault::NoRotation << TestAccount.firstName
                                 << QStringLiteral("main photo rotation not set");
    QTest::newRow("no midline") << CaseFault::NoMidline << TestAccount.firstName
                                << QStringLiteral("midline not set");
    QTest::newRow("no frontal match line") << CaseFault::NoFrontalMatchLine << TestAccount.firstName
                                           << QStringLiteral("frontal match line not set");
    QTest::newRow("no retracted match line") << CaseFault::NoRetractedMatchLine << TestAccount.firstName
                                             << QStringLiteral("retracted match line not set");
    QTest::newRow("no variation") << CaseFault::NoVariation << TestAccount.firstName
                                  << QStringLiteral("no variation");
    QTest::newRow("damaged scene") << CaseFault::DamagedScene << TestAccount.firstName
                                   << QStringLiteral("scene of the variation does not load");
    QTest::newRow("scene only in the backend") << CaseFault::SceneOnlyInBackend << TestAccount.firstName
                                               << QString();
    QTest::newRow("scene nowhere") << CaseFault::SceneNowhere << TestAccount.firstName
                                   << QStringLiteral("scene of the variation does not load");
}

void TestEndToEnd::storedCaseCheck()
{
    QFETCH(CaseFault, fault);
    QFETCH(QString, expectedName);
    QFETCH(QString, problem);

    const TemporaryBundle bundle;
    QVERIFY(bundle.isValid());
    const QTemporaryDir backendFolder;
    QVERIFY(backendFolder.isValid());
    QVERIFY(storeCase(bundle.path(), fault, backendFolder.path()));

    const QString found =
        storedCaseProblem(bundle.path(), {expectedName, TestAccount.lastName}, backendFolder.path());
    if (problem.isEmpty())
        QVERIFY2(found.isEmpty(), qPrintable(found));
    else
        QVERIFY2(found.startsWith(problem), qPrintable(found));
}

void TestEndToEnd::designACaseAndReopenIt()
{
    QVERIFY(seedSettings());
    ProgramDriver &driver = *m_driver;
    const ExpectedCase names{QStringLiteral("Marisol"), QStringLiteral("Okafor")};
    const QString exported = QDir(exportFolder()).filePath(QStringLiteral("smile-design.png"));

    QVERIFY2(startProgram(), qPrintable(driver.failure()));
    QVERIFY2(showsLoginScreen(), qPrintable(driver.failure()));
    QVERIFY2(signUp(TestAccount), qPrintable(driver.failure()));
    QVERIFY2(logIn(TestAccount), qPrintable(driver.failure()));
    QVERIFY2(showsGallery(WelcomeGallery), qPrintable(driver.failure()));
    QVERIFY2(startNewCase(names), qPrintable(driver.failure()));
    QVERIFY2(importPhoto(FrontalCell, FrontalFileRow, DetailsWithFrontal), qPrintable(driver.failure()));
    QVERIFY2(importPhoto(RetractedCell, RetractedFileRow, DetailsWithBoth), qPrintable(driver.failure()));
    QVERIFY2(driver.click(NextButton), qPrintable(driver.failure()));
    QVERIFY2(finishFaceSetup(), qPrintable(driver.failure()));
    QVERIFY2(matchPhotos(), qPrintable(driver.failure()));
    QVERIFY2(driver.waitForScreen(QStringLiteral("design"), DesignPage), qPrintable(driver.failure()));
    // The guides move onto the face and the default teeth into them first; the guide is accepted.
    QVERIFY2(!settledScreenshot(QStringLiteral("design-set-up"), DesignPage, ComparedCanvas).isNull(),
             driver.ok() ? "the canvas did not settle" : qPrintable(driver.failure()));
    QVERIFY2(acceptProportionGuide(), qPrintable(driver.failure()));
    QVERIFY2(simulateWithMaterial(SecondMaterial),
             driver.ok() ? "no teeth filled with the material" : qPrintable(driver.failure()));
    QVERIFY2(smileIsInTheMouth(), qPrintable(driver.failure()));
    // A tooth moved by hand, and kept by the page's own save.
    QVERIFY2(dragATooth(), qPrintable(driver.failure()));
    QVERIFY2(calibrateAndMeasure(), qPrintable(driver.failure()));
    const QImage firstDesign = leftDesign(QStringLiteral("first-design-reference"));
    QVERIFY2(!firstDesign.isNull(), driver.ok() ? "the canvas did not settle" : qPrintable(driver.failure()));

    // A copy as the second design, in another material and fully whitened.
    QVERIFY2(copyDesign(), qPrintable(driver.failure()));
    QVERIFY2(simulateWithMaterial(FirstMaterial),
             driver.ok() ? "no teeth filled with the material" : qPrintable(driver.failure()));
    QVERIFY2(whitenFully(), qPrintable(driver.failure()));
    const QImage secondDesign = leftDesign(QStringLiteral("second-design-reference"));
    QVERIFY2(!secondDesign.isNull(), driver.ok() ? "the canvas did not settle" : qPrintable(driver.failure()));
    const SmileInMouth designed = smileIn(secondDesign, ComparedCanvas);

    // The export page shows the second design as the design page drew it, and so does its image.
    QVERIFY2(exportPng(exported), qPrintable(driver.failure()));
    const QImage exportView = driver.screenshot(QStringLiteral("export-view"));
    QVERIFY2(!exportView.isNull(), qPrintable(driver.failure()));
    const QString viewDifference = smileDifference(designed, smileIn(exportView, ExportView));
    QVERIFY2(viewDifference.isEmpty(), qPrintable(QStringLiteral("the export page: ") + viewDifference));
    // Written whole once it reads at its size.
    QVERIFY2(QTest::qWaitFor([&exported] { return QImage(exported).size() == ExportSize; },
                              millisecondsLeft(driver.deadline())),
             qPrintable(QStringLiteral("no image of %1 x %2 at %3")
                            .arg(ExportSize.width())
                            .arg(ExportSize.height())
                            .arg(exported)));
    const QImage image = QImage(exported);
    const QString imageDifference = smileDifference(designed, smileIn(image, image.rect()));
    QVERIFY2(imageDifference.isEmpty(), qPrintable(QStringLiteral("the exported image: ") + imageDifference));

    // Back in the gallery, the card shows the names, which the next start must show alike.
    QVERIFY2(driver.click(MenuButton), qPrintable(driver.failure()));
    QVERIFY2(driver.waitForScreen(QStringLiteral("navigation-menu"), NavigationMenu),
             qPrintable(driver.failure()));
    QVERIFY2(driver.click(GalleryMenuItem), qPrintable(driver.failure()));
    QVERIFY2(driver.waitForScreen(QStringLiteral("gallery-before-quit"), GalleryWithCard),
             qPrintable(driver.failure()));
    const QImage card = driver.screenshot(QStringLiteral("card-reference"));
    QVERIFY2(!card.isNull(), qPrintable(driver.failure()));
    QVERIFY2(darkPixels(card, CardNameArea) > 40, "the card shows no names");
    // The cloud takes the designs before the program quits: the case keeps no scene file of its
    // own then, and the next start reads them from the cloud.
    QVERIFY2(QTest::qWaitFor([this] { return scenesOnlyInTheCloud(); }, millisecondsLeft(driver.deadline())),
             "the case still keeps scene files of its own");
    QVERIFY2(quitByShortcut(), qPrintable(driver.failure()));

    // The session outlives the program: the next start goes straight to the gallery, which
    // shows the case under its names.
    QVERIFY2(startProgram(), qPrintable(driver.failure()));
    QVERIFY2(showsGallery(GalleryWithCard + landmarksOf(card, CardNameArea, CardNameStep,
                                                        QStringLiteral("names on the card as before the restart"))),
             qPrintable(driver.failure()));
    QVERIFY2(!driver.logSinceStart().contains(QStringLiteral("Menu item selected -1")),
             "the login screen showed again");

    // Opened again, the case shows the design it was left on as it was left, and both photos;
    // then the first design as it was left.
    QVERIFY2(driver.click(OpenCaseButton), qPrintable(driver.failure()));
    QVERIFY2(showsDesignAsLeft(QStringLiteral("second-design-reopened"), SecondVariationChosen, secondDesign),
             qPrintable(driver.failure()));
    QVERIFY2(driver.click(FirstVariationButton), qPrintable(driver.failure()));
    QVERIFY2(showsDesignAsLeft(QStringLiteral("first-design-reopened"), FirstVariationChosen, firstDesign),
             qPrintable(driver.failure()));
    // The export page shows the photo behind the design too.
    QVERIFY2(driver.click(NextButton), qPrintable(driver.failure()));
    QVERIFY2(driver.waitForScreen(QStringLiteral("export-reopened"), ExportPage),
             qPrintable(driver.failure()));
    QVERIFY2(quitByShortcut(), qPrintable(driver.failure()));

    // Read by its contents, not its name.
    QCOMPARE(QImageReader::imageFormat(exported), QByteArray("png"));
    QImageReader reader(exported);
    QVERIFY2(!reader.read().isNull(), qPrintable(reader.errorString()));

    const QString bundle = storedBundlePath();
    QVERIFY2(!bundle.isEmpty(), "no case bundle, or more than one");
    const QString problem = storedCaseProblem(
        bundle, names, m_environment->home() + QStringLiteral("/AppData/Roaming/Quorvane Ltd/Glimora/localcloud"));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

bool TestEndToEnd::seedSettings()
{
    const QDir photos(m_environment->home() + QStringLiteral("/Pictures/Smile"));
    if (!photos.mkpath(QStringLiteral("."))
        || !writeBytes(photos.filePath(QStringLiteral("frontal.jpg")), frontalPhotoJpeg())
        || !writeBytes(photos.filePath(QStringLiteral("retracted.jpg")), solidJpeg(PhotoSize, RetractedPhotoColour)))
        return false;

    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("windowWidth"), WindowSize.width());
    settings.setValue(QStringLiteral("windowHeight"), WindowSize.height());
    settings.setValue(QStringLiteral("x"), WindowPosition.x());
    settings.setValue(QStringLiteral("y"), WindowPosition.y());
    settings.setValue(QStringLiteral("lastImportFolder"), photos.path());
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString TestEndToEnd::settingsPath() const
{
    return m_environment->configHome() + QStringLiteral("/Quorvane Ltd/Glimora.conf");
}

bool TestEndToEnd::startProgram()
{
    // Every landmark's place holds for this size only.
    return m_driver->start(WindowSize);
}

bool TestEndToEnd::showsLoginScreen()
{
    return m_driver->waitForLog(QStringLiteral("Menu item selected -1"))
        && m_driver->waitForScreen(QStringLiteral("login-screen"), LoginScreen);
}

bool TestEndToEnd::signUp(const Account &account)
{
    ProgramDriver &driver = *m_driver;
    driver.click(CreateAccountButton);
    driver.waitForScreen(QStringLiteral("signup-form"), SignupForm);
    // The first name takes the keys when the form opens; Tab walks the form in its order.
    driver.typeText(account.firstName);
    driver.pressKey(QStringLiteral("Tab"));
    driver.typeText(account.lastName);
    driver.pressKey(QStringLiteral("Tab"));
    // The country selector: the first country after the placeholder.
    driver.pressKey(QStringLiteral("Down"));
    driver.pressKey(QStringLiteral("Tab"));
    driver.typeText(account.phoneNumber);
    driver.pressKey(QStringLiteral("Tab"));
    driver.typeText(account.email);
    driver.pressKey(QStringLiteral("Tab"));
    driver.typeText(account.password);
    driver.pressKey(QStringLiteral("Return"));
    driver.waitForScreen(QStringLiteral("signup-success"), SignupSuccess);
    // Signing up does not sign in: the dialog closes back to the login screen.
    driver.pressKey(QStringLiteral("Escape"));
    return driver.waitForScreen(QStringLiteral("login-screen-after-signup"), LoginScreen);
}

bool TestEndToEnd::logIn(const Account &account)
{
    ProgramDriver &driver = *m_driver;
    driver.click(LoginButton);
    driver.waitForScreen(QStringLiteral("login-dialog"), LoginDialog);
    // The address field takes the keys; Return moves on to the empty password, then logs in.
    driver.typeText(account.email);
    driver.pressKey(QStringLiteral("Return"));
    driver.typeText(account.password);
    return driver.pressKey(QStringLiteral("Return"));
}

bool TestEndToEnd::showsGallery(const QList<Landmark> &landmarks)
{
    return m_driver->waitForLog(QStringLiteral("Menu item selected 0"))
        && m_driver->waitForScreen(QStringLiteral("gallery"), landmarks);
}

bool TestEndToEnd::startNewCase(const ExpectedCase &names)
{
    ProgramDriver &driver = *m_driver;
    driver.click(NewCaseButton);
    driver.waitForScreen(QStringLiteral("new-case"), NewCaseDetails);
    driver.click(FirstNameField);
    driver.typeText(names.firstName);
    driver.click(LastNameField);
    return driver.typeText(names.lastName);
}

bool TestEndToEnd::importPhoto(const QPoint &cell, const QPoint &fileRow, const QList<Landmark> &afterwards)
{
    ProgramDriver &driver = *m_driver;
    driver.click(cell);
    // The dialog opens at the folder of the photos, its first file current.
    driver.waitForScreen(QStringLiteral("file-dialog"), fileDialogOn(FrontalFileRow));
    driver.click(fileRow);
    driver.waitForScreen(QStringLiteral("file-chosen"), fileDialogOn(fileRow));
    driver.click(OpenFileButton);
    return driver.waitForScreen(QStringLiteral("photo-imported"), afterwards);
}

bool TestEndToEnd::finishFaceSetup()
{
    ProgramDriver &driver = *m_driver;
    // Without landmark detection the wizard asks for each face outline in turn: the jaw, the
    // eyes, the lips. Each step's Accept button sits beside its text, so it is found by its
    // colour; steps follow each other with the button at another place, which tells that the
    // click was taken. A button is clicked once it shows at the same place in two screenshots in
    // a row, and again when it stays there long after while it shows the pointer on it: a window
    // shown at that moment may have taken the click. Without that look the program has not yet
    // taken the pointer's move to it, nor the click that followed, and a second click would
    // accept the next step too: the steps' buttons stand nearly where the last one stood. The jaw
    // is fitted around the mouth and the lips onto it before their steps are accepted, as a user
    // fits them.
    const QDeadlineTimer deadline = driver.deadline();
    QElapsedTimer sinceClick;
    int clickedAt = -1;
    int seenAt = -1;
    int step = 0;
    for (int shot = 0; !deadline.hasExpired(); ++shot) {
        const QImage screen = driver.screenshot(QStringLiteral("face-setup-%1").arg(shot, 2, 10, QLatin1Char('0')));
        if (screen.isNull())
            return false;
        if (shows(screen, RotationControls))
            return driver.waitForScreen(QStringLiteral("face-setup-done"), RotationControls)
                && placeMidlineOnTheMouth();
        const int button = runMiddle(screen, WizardButtonRow, Accent, 16, 40);
        const bool clickLost = button == clickedAt && sinceClick.hasExpired(WizardClickRetryMs)
            && colourMatches(screen.pixelColor(button, WizardButtonRow), HoveredAccent, HoveredAccentTolerance);
        if (button >= 0 && button == seenAt && (button != clickedAt || clickLost)) {
            if (button != clickedAt) {
                if (step == WizardSteps - 1 && !fitLipOutline())
                    return false;
                ++step;
            }
            if (!driver.click({button, WizardButtonRow}))
                return false;
            clickedAt = button;
            sinceClick.start();
        }
        seenAt = button;
        QTest::qWait(200);
    }
    // The time is up: one last look, which keeps the screenshot the failure was judged on.
    return driver.waitForScreen(QStringLiteral("face-setup-done"), RotationControls) && placeMidlineOnTheMouth();
}

bool TestEndToEnd::fitLipOutline()
{
    ProgramDriver &driver = *m_driver;
    // The step zooms the view onto the face as it starts: the outline is measured once the lips
    // stay in place. The outline itself is not waited for: its selection outline runs along it.
    const auto lipsBox = [](const QImage &shot) -> std::optional<QRect> {
        const QRect lips = colourBox(shot, FaceSetupCanvas, LipColour, 30);
        if (lips.width() < 20)
            return std::nullopt;
        return lips;
    };
    const QImage screen = stillScreenshot(QStringLiteral("lip-step"), StillnessWatch<QRect>(SettleMs), lipsBox);
    if (screen.isNull())
        return driver.fail(QStringLiteral("the face setup's view did not settle on the lip step"));
    const QRect outline = colourBox(screen, FaceSetupCanvas, OutlineColour, OutlineTolerance);
    const QRect lips = colourBox(screen, FaceSetupCanvas, LipColour, 30);
    if (outline.width() < 20 || lips.width() < 20)
        return driver.fail(QStringLiteral("no lip outline or no lips to fit it to in the face setup"));
    // Pressed on the outline's line a quarter of the way along its lower side, clear of the
    // handles of its frame at the corners and in the middle of each side.
    const QRect line = colourBox(screen, QRect(outline.left() + outline.width() / 4, outline.top(), 1, outline.height()),
                                 OutlineColour, OutlineTolerance);
    if (line.isNull())
        return driver.fail(QStringLiteral("no line of the lip outline to take it by"));
    const QPoint press(line.left(), line.bottom() - 1);
    const QPoint move = lips.center() - outline.center();
    driver.drag(press, press + move);
    return waitForImage(QStringLiteral("lip-outline-fitted"),
                        [&](const QImage &shot) {
                            const QRect fitted = colourBox(shot, FaceSetupCanvas, OutlineColour, OutlineTolerance);
                            const QPoint off = fitted.center() - lips.center();
                            return !fitted.isNull() && qAbs(off.x()) <= FittedOutlineSlack
                                && qAbs(off.y()) <= FittedOutlineSlack;
                        })
        || driver.fail(QStringLiteral("the lip outline did not follow its drag"));
}

bool TestEndToEnd::placeMidlineOnTheMouth()
{
    ProgramDriver &driver = *m_driver;
    // The page zooms onto the fitted face as the wizard ends: the guides are read once the lips
    // and the outlines stay in place.
    const auto faceBox = [](const QImage &shot) -> std::optional<QRect> {
        const QRect lips = colourBox(shot, FaceSetupCanvas, LipColour, 30);
        const QRect outlines = colourBox(shot, FaceSetupCanvas, OutlineColour, OutlineTolerance);
        if (lips.isNull() || outlines.isNull())
            return std::nullopt;
        return lips.united(outlines);
    };
    const QImage screen = stillScreenshot(QStringLiteral("face-guides"), StillnessWatch<QRect>(SettleMs), faceBox);
    if (screen.isNull())
        return driver.fail(QStringLiteral("no lips or no face outlines after the face setup"));
    const QRect lips = colourBox(screen, FaceSetupCanvas, LipColour, 30);
    const QRect outlines = colourBox(screen, FaceSetupCanvas, OutlineColour, OutlineTolerance);
    // The vertical guides' handles stand in a row at the top of the canvas; the wizard puts the
    // midline's in the middle of the face it fitted, the eyes' to its left.
    QList<int> handles;
    int runStart = -1;
    for (int x = 0; x <= FaceSetupCanvas.right() + 1; ++x) {
        const bool teal = x <= FaceSetupCanvas.right() && colourMatches(screen.pixelColor(x, GuideHandleRow), GuideHandleColour, 20);
        if (teal && runStart < 0)
            runStart = x;
        if (!teal && runStart >= 0) {
            const int middle = (runStart + x) / 2;
            // The two halves of one handle, on either side of its white bar, are one handle.
            if (!handles.isEmpty() && middle - handles.constLast() < GuideHandleWidth)
                handles.last() = (handles.constLast() + middle) / 2;
            else
                handles.append(middle);
            runStart = -1;
        }
    }
    if (handles.isEmpty())
        return driver.fail(QStringLiteral("no guide handles above the face"));
    const int face = outlines.center().x();
    const int midline = *std::min_element(handles.cbegin(), handles.cend(),
                                          [face](int a, int b) { return qAbs(a - face) < qAbs(b - face); });
    driver.drag({midline, GuideHandleRow}, {lips.center().x(), GuideHandleRow});
    // The handle's middle is its white bar; either side of it may lie under another guide's
    // handle dropped close by.
    return waitForImage(QStringLiteral("midline-on-the-mouth"),
                        [&lips](const QImage &shot) {
                            return colourMatches(shot.pixelColor(lips.center().x() - GuideHandleWidth / 3, GuideHandleRow),
                                                 GuideHandleColour, 20)
                                || colourMatches(shot.pixelColor(lips.center().x() + GuideHandleWidth / 3, GuideHandleRow),
                                                 GuideHandleColour, 20);
                        })
        || driver.fail(QStringLiteral("the midline did not follow its drag"));
}

bool TestEndToEnd::matchPhotos()
{
    ProgramDriver &driver = *m_driver;
    driver.click(NextButton);
    // The lines stay where the page puts them: the same two points on both photos.
    driver.waitForScreen(QStringLiteral("match-retracted"), RetractedMatchStep);
    driver.click(RetractedMatchAccept);
    driver.waitForScreen(QStringLiteral("match-frontal"), FrontalMatchStep);
    return driver.click(FrontalMatchAccept);
}

bool TestEndToEnd::simulateWithMaterial(const QPoint &material)
{
    ProgramDriver &driver = *m_driver;
    if (!chooseTool(SimulationTool, ChosenSimulationTool))
        return false;
    driver.click(material);
    if (!driver.waitForScreen(QStringLiteral("simulation"), simulationWithMaterial(material)))
        return false;
    // Zoomed out a little at a time until the teeth show, each time judged once the view has
    // come to rest: a slow machine may not have turned the view yet, and another turn would take
    // it further out than the tooth drag later expects.
    QImage before;
    for (int shot = 0;; ++shot) {
        const QImage screen = settledScreenshot(QStringLiteral("teeth-%1").arg(shot, 2, 10, QLatin1Char('0')),
                                                Simulation, ComparedCanvas, before);
        if (screen.isNull())
            return driver.fail(before.isNull() ? QStringLiteral("the canvas did not settle with the simulation on")
                                               : QStringLiteral("the view did not come to rest zoomed out"));
        if (toothPixels(screen, TeethSearchArea) >= LeastToothPixels)
            return true;
        if (!driver.scrollDown(CanvasMiddle, ZoomOutStepsAtOnce))
            return false;
        before = screen;
    }
}

bool TestEndToEnd::acceptProportionGuide()
{
    ProgramDriver &driver = *m_driver;
    QRect button;
    const bool shown = waitForImage(QStringLiteral("guide-on-the-lips"), [&button](const QImage &shot) {
        button = colourBox(shot, ComparedCanvas, GuideAcceptColour, GuideAcceptTolerance);
        return button.width() >= 8;
    });
    if (!shown)
        return driver.fail(QStringLiteral("no accept button of the proportion guide"));
    driver.click(button.center());
    const QDeadlineTimer deadline = driver.deadline();
    while (driver.ok() && !deadline.hasExpired()) {
        const QImage shot = driver.screenshot(QStringLiteral("guide-accepted"));
        if (colourBox(shot, ComparedCanvas, GuideAcceptColour, GuideAcceptTolerance).width() < 8)
            return true;
        QTest::qWait(200);
    }
    return driver.fail(QStringLiteral("the proportion guide's accept button stayed"));
}

bool TestEndToEnd::smileIsInTheMouth()
{
    ProgramDriver &driver = *m_driver;
    QRect teeth;
    QRect lips;
    const bool shown = waitForImage(QStringLiteral("smile-in-the-mouth"), [&](const QImage &screen) {
        teeth = boxOf(screen, TeethSearchArea, isToothColour);
        lips = colourBox(screen, TeethSearchArea, LipColour, 30);
        return !teeth.isNull() && !lips.isNull();
    });
    if (!shown)
        return driver.fail(QStringLiteral("no teeth or no lips on the design page"));
    if (!lips.adjusted(-MouthSlack, -MouthSlack, MouthSlack, MouthSlack).contains(teeth))
        return driver.fail(QStringLiteral("the smile (%1, %2, %3 x %4) lies outside the lips (%5, %6, %7 x %8)")
                               .arg(teeth.x())
                               .arg(teeth.y())
                               .arg(teeth.width())
                               .arg(teeth.height())
                               .arg(lips.x())
                               .arg(lips.y())
                               .arg(lips.width())
                               .arg(lips.height()));
    return true;
}

bool TestEndToEnd::dragATooth()
{
    ProgramDriver &driver = *m_driver;
    if (!chooseTool(SelectTool, ChosenSelectTool))
        return false;
    // Zoomed in on the mouth until a tooth is wider than the handles of the frame it gets. The
    // tooth is looked for once the view has moved on the wheel and come to rest: a slow machine
    // may take the wheel only after a screenshot or two, and a press on the tooth as it was would
    // take a handle of its frame.
    const QImage fitted = settledScreenshot(QStringLiteral("teeth-fitted"), {}, ComparedCanvas);
    const QRect lips = fitted.isNull() ? QRect() : colourBox(fitted, TeethSearchArea, LipColour, 30);
    if (lips.isNull())
        return driver.fail(QStringLiteral("no lips to zoom in on"));
    driver.scrollUp(lips.center(), ZoomInSteps);
    const QImage screen = settledScreenshot(QStringLiteral("teeth-to-drag"), {}, ComparedCanvas, fitted);
    if (screen.isNull())
        return driver.fail(QStringLiteral("the canvas did not settle after zooming in"));
    const QRect teeth = boxOf(screen, ComparedCanvas, isToothColour);
    if (teeth.isNull())
        return driver.fail(QStringLiteral("no teeth to drag"));
    // The central incisor beside the midline, pressed in its middle where the frame shows it:
    // the widest tooth, whose frame's handles lie clear of that point.
    const QPoint press = centralIncisorMiddle(screen, teeth);
    if (press.isNull() || !isToothColour(screen.pixelColor(press)))
        return driver.fail(QStringLiteral("no central incisor right of the middle of the teeth (%1, %2, %3 x %4)")
                               .arg(teeth.x())
                               .arg(teeth.y())
                               .arg(teeth.width())
                               .arg(teeth.height()));
    // Down by its own height and a little more: its middle lands below its old lower edge.
    int bottom = press.y();
    while (bottom + 1 < screen.height() && isToothColour(screen.pixelColor(press.x(), bottom + 1)))
        ++bottom;
    const QPoint move(0, 2 * (bottom - press.y()) + ToothDragBeyond);
    const QRect below(press + move - QPoint(6, 6), QSize(13, 13));
    if (toothPixels(screen, below) > 0)
        return driver.fail(QStringLiteral("a tooth lies where the drag is to end"));

    const int savesBefore = driver.logSinceStart().count(PageSaved);
    driver.click(press);
    if (!waitForImage(QStringLiteral("tooth-selected"), [&press](const QImage &shot) {
            return !colourBox(shot, QRect(press - QPoint(60, 60), QSize(121, 121)), QColor(30, 120, 230), 30).isNull();
        }))
        return driver.fail(QStringLiteral("the tooth got no frame"));
    driver.drag(press, press + move);
    if (!waitForImage(QStringLiteral("tooth-dragged"),
                      [&below](const QImage &shot) { return toothPixels(shot, below) >= below.width() * 4; }))
        return driver.fail(QStringLiteral("the tooth did not follow the drag"));
    // The page's own save after an edit; then the view the page first showed, once it has moved
    // there and come to rest: a press while the view still eases would stop it where it is.
    if (!driver.waitForLog(PageSaved, savesBefore + 1))
        return false;
    const QImage zoomed = settledScreenshot(QStringLiteral("tooth-dragged-at-rest"), {}, ComparedCanvas);
    if (zoomed.isNull())
        return driver.fail(QStringLiteral("the canvas did not settle after the drag"));
    return driver.click(FitToViewButton)
        && (!settledScreenshot(QStringLiteral("fitted-after-drag"), DesignPage, ComparedCanvas, zoomed).isNull()
            || driver.fail(QStringLiteral("the view did not come to rest fitted after the drag")));
}

bool TestEndToEnd::chooseTool(const QPoint &button, const Landmark &chosen)
{
    ProgramDriver &driver = *m_driver;
    const auto shown = [&chosen](const QImage &shot) {
        return colourMatches(shot.pixelColor(chosen.at), chosen.colour, chosen.tolerance);
    };
    while (driver.click(button)) {
        if (waitForImage(QStringLiteral("tool-chosen"), shown, ToolClickRetryMs))
            return true;
        if (driver.deadline().hasExpired())
            return driver.fail(QStringLiteral("no %1 after its button was clicked").arg(chosen.name));
    }
    return false;
}

bool TestEndToEnd::calibrateAndMeasure()
{
    ProgramDriver &driver = *m_driver;
    driver.click(CalibrateTool);
    driver.waitForScreen(QStringLiteral("caliper"), Caliper);
    driver.click(CaliperAccept);
    driver.waitForScreen(QStringLiteral("calibrated"), MeasureTool);
    const int savesBefore = driver.logSinceStart().count(PageSaved);
    driver.click(AddMeasureButton);
    return driver.waitForLog(PageSaved, savesBefore + 1);
}

bool TestEndToEnd::copyDesign()
{
    ProgramDriver &driver = *m_driver;
    driver.click(AddVariationButton);
    driver.click(CopyDesignButton);
    driver.waitForScreen(QStringLiteral("design-copied"), TwoVariations);
    driver.click(SecondVariationButton);
    return driver.waitForScreen(QStringLiteral("copy-shown"), SecondVariationChosen);
}

bool TestEndToEnd::whitenFully()
{
    ProgramDriver &driver = *m_driver;
    driver.click(WhiteningAction);
    if (!driver.waitForScreen(QStringLiteral("whitening"), WhiteningPanel))
        return false;
    int handle = -1;
    const bool handleShown = waitForImage(QStringLiteral("whitening-slider"), [&handle](const QImage &screen) {
        handle = runMiddle(screen, WhiteningSliderRow, White, 8, 12);
        return handle >= 0;
    });
    if (!handleShown)
        return driver.fail(QStringLiteral("no handle on the whitening slider"));
    driver.drag({handle, WhiteningSliderRow}, {WhiteningSliderTrack.right() + 20, WhiteningSliderRow});
    return waitForImage(QStringLiteral("whitened"), [](const QImage &shot) {
               return runMiddle(shot, WhiteningSliderRow, White, 8, 12) >= WhiteningSliderTrack.right() - 40;
           })
        || driver.fail(QStringLiteral("the whitening slider did not reach its end"));
}

bool TestEndToEnd::showsDesignAsLeft(const QString &name, const QList<Landmark> &variation, const QImage &left)
{
    return m_driver->waitForScreen(name, DesignPage + variation
                                       + landmarksOf(left, ComparedCanvas, ComparedCanvasStep,
                                                     name + QStringLiteral(" as left")));
}

QImage TestEndToEnd::leftDesign(const QString &name)
{
    // The select tool, which closes the simulation's panel, and a click beside the teeth, which
    // takes the selection and its frame away: the design as it is left.
    if (!chooseTool(SelectTool, ChosenSelectTool))
        return {};
    m_driver->click(EmptyCanvas);
    return settledScreenshot(name, DesignPage, ComparedCanvas);
}

template<typename Test>
bool TestEndToEnd::waitForImage(const QString &name, Test shows, int withinMs)
{
    return !imageShowing(name, shows, withinMs).isNull();
}

template<typename Test>
QImage TestEndToEnd::imageShowing(const QString &name, Test shows, int withinMs)
{
    const QDeadlineTimer deadline = withinMs < 0 ? m_driver->deadline()
                                                 : std::min(m_driver->deadline(), QDeadlineTimer(withinMs));
    while (m_driver->ok() && !deadline.hasExpired()) {
        const QImage shot = m_driver->screenshot(name);
        if (!shot.isNull() && shows(shot))
            return shot;
        QTest::qWait(200);
    }
    return {};
}

bool TestEndToEnd::exportPng(const QString &fileName)
{
    ProgramDriver &driver = *m_driver;
    driver.click(NextButton);
    driver.waitForScreen(QStringLiteral("export"), ExportPage);
    // The format list opens on the current format; PNG is the next one.
    driver.click(FormatSelector);
    driver.pressKey(QStringLiteral("Down"));
    driver.pressKey(QStringLiteral("Return"));
    driver.click(SaveButton);
    driver.waitForScreen(QStringLiteral("save-dialog"), SaveDialog);
    // The folder field starts on the home folder, the name field on the suggested name.
    driver.click(FolderField);
    driver.pressKey(QStringLiteral("ctrl+a"));
    driver.typeText(QFileInfo(fileName).path());
    driver.click(FileNameField);
    driver.pressKey(QStringLiteral("ctrl+a"));
    driver.typeText(QFileInfo(fileName).completeBaseName());
    driver.click(ConfirmSaveButton);
    return driver.waitForScreen(QStringLiteral("exported"), ExportPage);
}

template<typename Reading, typename Read>
QImage TestEndToEnd::stillScreenshot(const QString &name, StillnessWatch<Reading> watch, Read read)
{
    const QDeadlineTimer deadline = m_driver->deadline();
    QElapsedTimer clock;
    clock.start();
    while (!deadline.hasExpired()) {
        const QImage shot = m_driver->screenshot(name);
        if (shot.isNull())
            return {};
        if (watch.takeReading(read(shot), clock.elapsed()))
            return shot;
        QTest::qWait(200);
    }
    return {};
}

QImage TestEndToEnd::settledScreenshot(const QString &name, const QList<Landmark> &landmarks, const QRect &area,
                                       const QImage &movedFrom)
{
    const std::optional<ViewBoxes> from = movedFrom.isNull() ? std::nullopt : viewBoxes(movedFrom, {}, area);
    return stillScreenshot(name, StillnessWatch<ViewBoxes>(SettleMs, from),
                           [&](const QImage &shot) { return viewBoxes(shot, landmarks, area); });
}

QString TestEndToEnd::exportFolder() const
{
    return m_environment->home() + QStringLiteral("/Pictures");
}

QString TestEndToEnd::storedBundlePath() const
{
    // The local gallery keeps each user's cases in a folder of the user, each case in a folder
    // named after its braced identifier.
    const QString gallery = m_environment->dataHome() + QStringLiteral("/Quorvane Ltd/Glimora/gallery");
    QStringList bundles;
    for (const QFileInfo &user : QDir(gallery).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QFileInfo &bundle :
             QDir(user.filePath()).entryInfoList({QStringLiteral("{*}")}, QDir::Dirs | QDir::NoDotAndDotDot))
            bundles.append(bundle.filePath() + QLatin1Char('/'));
    }
    return bundles.size() == 1 ? bundles.first() : QString();
}

bool TestEndToEnd::scenesOnlyInTheCloud() const
{
    const QString bundle = storedBundlePath();
    return !bundle.isEmpty() && QDir(bundle).entryList({QStringLiteral("*.scene")}, QDir::Files).isEmpty();
}

bool TestEndToEnd::quitByShortcut()
{
    return m_driver->pressKey(QStringLiteral("ctrl+q")) && m_driver->waitForExit();
}

int main(int argc, char *argv[])
{
    // The check's time counts from here.
    checkDeadline();
    // Taken before the isolation moves the temporary folder into its own, which goes at the end.
    s_keptScreenshotsRoot = QDir::tempPath();
    const IsolatedEnvironment isolation;
    isolation.applyToThisProcess();
    IsolatedEnvironment::useProgramNames();
    QGuiApplication app(argc, argv);
    TestEndToEnd test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_endtoend.moc"
