/*
 * Shows a window of six picture buttons that lead to the suite's programs, in two forms on one
 * shared base. TFormLauncher builds the face, and its event filter turns mouse events on the
 * pictures into hover and pressed states and into ImageClick, which each form answers in its own
 * way. TFormTopMenu waits on a timer for the disc window, disables it while open and hands the
 * choice over through LaunchCode. TFormQuesk stands alone, starts programs itself or posts signals
 * to the main form, and moves mirel in and out of the task tray.
 */
#include "mirel/launchers.h"

#include "forms/formplacement.h"
#include "forms/listviewlayout.h"
#include "forms/resources.h"
#include "common/langtext.h"
#include "common/signal.h"
#include "mirel/helpers.h"
#include "mirel/mainform.h"
#include "mirel/mountdisc.h"
#include "mirel/programs.h"
#include "platform/vcl/application.h"
#include "platform/vcl/shell.h"
#include "rvl/rvregistry.h"

#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

// Each pointer is set by its form's constructor and cleared at closing as well as in the
// destructor, so a form that is closed but not yet freed is no longer reached through it.
TFormTopMenu* FormTopMenu = nullptr;
TFormQuesk* FormQuesk = nullptr;

namespace {

constexpr int kButtonWidth = 150;
constexpr int kButtonHeight = 125;

// A program beside mirel (or in its own folder beside mirel's), started as it stands:
// the launcher neither waits nor looks at run states, and a missing one starts nothing.
void StartBeside(bool (*find)(std::string&), const char* argument)
{
    std::string program;
    // The program's path is quoted in case it holds spaces. The argument is added as it stands and
    // must bring its own leading space, as " Mode=Copy" does.
    if (find(program)) vcl::StartCommandLine(vcl::QuoteArgument(program) + argument, vcl::SW_SHOWNORMAL);
}

} // namespace

// --- The face both launchers share ----------------------------------------------

TFormLauncher::TFormLauncher(QWidget* owner, const char* name) : vcl::TForm(owner)
{
    setObjectName(name);
    SetBorderStyle(vcl::bsSingle);
    SetPosition(vcl::poScreenCenter);
    PanelTitle = new vcl::TPanel(this, "PanelTitle");
    Image = new vcl::TImage(PanelTitle, "Image");
    Image->setFixedSize(449, 52);
    PanelMain = new vcl::TPanel(this, "PanelMain");
    ImageVD = new vcl::TImage(PanelMain, "ImageVD");
    ImageEW = new vcl::TImage(PanelMain, "ImageEW");
    ImageDC = new vcl::TImage(PanelMain, "ImageDC");
    ImageDW = new vcl::TImage(PanelMain, "ImageDW");
    ImageMI = new vcl::TImage(PanelMain, "ImageMI");
    ImageVX = new vcl::TImage(PanelMain, "ImageVX");
    ButtonClose = new vcl::TButton(this, "ButtonClose");
    ButtonClose->SetCancel(true);
    Timer = new vcl::TTimer(this, "Timer");
    Timer->SetInterval(500);

    (new QHBoxLayout(PanelTitle))->addWidget(Image, 0, Qt::AlignCenter);
    auto* grid = new QGridLayout(PanelMain);
    // The order of Buttons() settles three things at once: the place in the grid, the index into
    // states_ and the picture numbers in SetState. Index 4, for example, goes to row 1, column 1.
    const std::array<vcl::TImage*, 6> buttons = Buttons();
    for (int i = 0; i < 6; ++i) {
        buttons[i]->setFixedSize(kButtonWidth, kButtonHeight);
        buttons[i]->setCursor(Qt::PointingHandCursor);
        grid->addWidget(buttons[i], i / 3, i % 3);
    }
    auto* frame = new QVBoxLayout(ClientArea());
    frame->setContentsMargins(6, 6, 6, 6);
    frame->addWidget(PanelTitle);
    frame->addWidget(PanelMain, 1);
    frame->addWidget(ButtonClose, 0, Qt::AlignRight);
    SetClientSize(478, 407);
    setFixedSize(size());

    // Mouse moves without a button held reach the pictures, the panels and the button.
    for (QWidget* watched : std::initializer_list<QWidget*>{PanelTitle, PanelMain, ButtonClose, this}) {
        watched->setMouseTracking(true);
        watched->installEventFilter(this);
    }
    for (vcl::TImage* button : buttons) {
        button->setMouseTracking(true);
        button->installEventFilter(this);
    }
    // FormCreate is not called here; each derived constructor calls it before it wraps the OnShow
    // and OnHide handlers set there.
    ButtonClose->OnClick = vcl::Bind(this, &TFormLauncher::ButtonCloseClick);
}

void TFormLauncher::FormCreate()
{
    if (FormMain) {
        setFont(FormMain->font());
        setWindowIcon(FormMain->windowIcon());
    }
    QFont title = PanelTitle->font();
    title.setPixelSize(21);
    PanelTitle->setFont(title);
    SetCaption(LangText(342));
    QPixmap picture;
    if (LoadResourceBitmap(kLauncherTitle, picture)) Image->SetPicture(picture);
    // Besides resetting the states, this loads the first pictures.
    for (int i = 0; i < 6; ++i) SetState(i, Normal);
    ButtonClose->SetCaption(LangText(47));
    // The application carries another title while a launcher is visible, and OnHide puts the usual
    // one back. A derived form that sets its own handler must call this one too.
    OnShow = [](vcl::TObject*) {
        if (vcl::Application) vcl::Application->SetTitle(LangMacro('P'));
    };
    OnHide = [](vcl::TObject*) {
        if (vcl::Application) vcl::Application->SetTitle(LangMacro('M'));
    };
}

TFormLauncher::PictureState TFormLauncher::StateOf(const vcl::TImage* image) const
{
    const std::array<vcl::TImage*, 6> buttons = Buttons();
    for (int i = 0; i < 6; ++i)
        if (buttons[i] == image) return states_[i];
    return Normal;
}

void TFormLauncher::SetState(int button, PictureState state)
{
    states_[button] = state;
    QPixmap picture;
    // Each button has three pictures in a row, one per state: button 2 starts at kLauncherButtons
    // + 6. The state is recorded even when the picture cannot be loaded, so clicks still work.
    if (LoadResourceBitmap(kLauncherButtons + 3 * button + state, picture)) Buttons()[button]->SetPicture(picture);
}

void TFormLauncher::ImageMouseMove(vcl::TObject* sender)
{
    const std::array<vcl::TImage*, 6> buttons = Buttons();
    for (int i = 0; i < 6; ++i)
        if (buttons[i] == sender) {
            // A button held down keeps its pressed picture until it is let go.
            if (states_[i] == Pressed) return;
        }
    // Resets the other five as well, because the pointer may pass from one picture to the next
    // without a move over the panel between them.
    for (int i = 0; i < 6; ++i) SetState(i, buttons[i] == sender ? Hover : Normal);
}

void TFormLauncher::ImageMouseDown(vcl::TObject* sender)
{
    const std::array<vcl::TImage*, 6> buttons = Buttons();
    for (int i = 0; i < 6; ++i) SetState(i, buttons[i] == sender ? Pressed : Normal);
}

void TFormLauncher::PanelMainMouseMove(vcl::TObject*)
{
    for (int i = 0; i < 6; ++i)
        if (states_[i] != Normal) SetState(i, Normal);
}

void TFormLauncher::ButtonCloseClick(vcl::TObject*) { Close(); }

bool TFormLauncher::eventFilter(QObject* watched, QEvent* event)
{
    auto* image = dynamic_cast<vcl::TImage*>(watched);
    // Just the pictures on PanelMain act as buttons; the title picture has another parent.
    const bool button = image && image->parentWidget() == PanelMain;
    switch (event->type()) {
    case QEvent::MouseMove:
        // A picture's move stops there: its panel would undo the hover.
        if (button) {
            ImageMouseMove(image);
            return true;
        }
        // A move over the form, a panel or the close button means that the pointer has left the
        // pictures, so hover and pressed states are cleared.
        PanelMainMouseMove(dynamic_cast<vcl::TObject*>(watched));
        break;
    case QEvent::MouseButtonPress:
        if (button) ImageMouseDown(image);
        break;
    case QEvent::MouseButtonRelease:
        // A click needs both press and release on the same picture. Qt sends the release to the
        // widget that was pressed even when the pointer has left it, hence the test of the
        // position; letting go outside does nothing.
        if (button && StateOf(image) == Pressed &&
            image->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
            // ImageClick closes the form, so the event ends here and is not passed on to the base
            // class.
            ImageClick(image);
            return true;
        }
        break;
    default: break;
    }
    return vcl::TForm::eventFilter(watched, event);
}

// --- The top menu over the disc window --------------------------------------------

TFormTopMenu::TFormTopMenu(QWidget* owner) : TFormLauncher(owner, "FormTopMenu")
{
    FormTopMenu = this;
    // The command flag is held while the form is built. If another command already has it,
    // building goes on, but the flag is not released at the end, as it is not this form's to give
    // back.
    const bool busy = SetCommandBusy(true, this);
    FormCreate();
    const std::string title = vcl::Application ? vcl::Application->Title() : std::string();
    SetCaption(title.empty() ? LangText(342) : title + " - " + LangText(342));
    RestoreFormPlacement(this);
    // The base's handler is copied into the capture before OnShow is replaced, so the title change
    // still runs, and runs first.
    OnShow = [this, show = OnShow](vcl::TObject* sender) {
        show(sender);
        FormShow(sender);
    };
    OnClose = vcl::Bind(this, &TFormTopMenu::FormClose);
    Timer->OnTimer = vcl::Bind(this, &TFormTopMenu::TimerTimer);
    // The constructor does not show the form. The timer ticks every 500 ms until the disc window
    // is visible, and TimerTimer then shows the menu.
    Timer->SetEnabled(true);
    if (busy) SetCommandBusy(false, this);
    DoCreate();
}

TFormTopMenu::~TFormTopMenu()
{
    DoDestroy();
    SaveFormPlacement(this);
    // The test keeps an old form's late destruction from clearing the pointer to a newer one.
    if (FormTopMenu == this) FormTopMenu = nullptr;
}

void TFormTopMenu::FormShow(vcl::TObject*)
{
    // The disc window takes no input while the menu lies over it; FormClose enables it again.
    if (FormMountDisc) FormMountDisc->setEnabled(false);
    raise();
    activateWindow();
}

void TFormTopMenu::FormClose(vcl::TObject*, vcl::TCloseAction& action)
{
    action = vcl::caFree;
    // Gone for the disc window's timer from now on, though Qt frees it later.
    if (FormTopMenu == this) FormTopMenu = nullptr;
    // Only a disc window that is still visible is enabled and refreshed; one that ImageClick has
    // hidden is left alone. The column layout is restored after the refresh.
    if (FormMountDisc && FormMountDisc->isVisible()) {
        FormMountDisc->setEnabled(true);
        FormMountDisc->MenuViewUpdateClick(FormMountDisc->MenuViewUpdate);
        RVRegistry2 settings;
        RestoreListViewLayout(settings, FormMountDisc->ListViewDisc);
    }
}

void TFormTopMenu::TimerTimer(vcl::TObject*)
{
    // The top menu appears only over a visible disc window.
    if (!FormMountDisc || !FormMountDisc->isVisible()) return;
    // Stopped before showing, so the menu comes up once and does not return on the next tick.
    Timer->SetEnabled(false);
    Show();
}

void TFormTopMenu::ImageClick(vcl::TObject* sender)
{
    Hide();
    // Code 0 stands for no program: ImageVD just closes the menu and returns to the disc window,
    // and ImageMI posts its signal instead.
    int code = 0;
    if (sender == ImageDW) code = 1;
    else if (sender == ImageEW) code = 2;
    else if (sender == ImageDC) code = 3;
    else if (sender == ImageVX) code = 4;
    else if (sender == ImageMI && FormMain) FormMain->PostSignal(SUITE_MEDIA_SETTINGS);
    if (FormMountDisc && code) {
        FormMountDisc->LaunchCode = code;
        // Codes 1 to 3 hide the disc window, while 4 leaves it visible. This must come before
        // Close, because FormClose looks at that visibility to decide whether to enable the
        // window.
        if (code <= 3) FormMountDisc->Hide();
    }
    Close();
}

// --- The launcher that stands alone -----------------------------------------------

TFormQuesk::TFormQuesk(QWidget* owner) : TFormLauncher(owner, "FormQuesk")
{
    FormQuesk = this;
    FormCreate();
    OnShow = [this, show = OnShow](vcl::TObject* sender) {
        show(sender);
        FormShow(sender);
    };
    // Wraps the base's handler in the same way as OnShow: the title is put back first, then the
    // tray is dealt with.
    OnHide = [this, hide = OnHide](vcl::TObject* sender) {
        hide(sender);
        FormHide(sender);
    };
    OnClose = [this](vcl::TObject*, vcl::TCloseAction& action) {
        action = vcl::caFree;
        if (FormQuesk == this) FormQuesk = nullptr;
    };
    DoCreate();
}

TFormQuesk::~TFormQuesk()
{
    DoDestroy();
    if (FormQuesk == this) FormQuesk = nullptr;
}

void TFormQuesk::FormShow(vcl::TObject*)
{
    if (FormMain) FormMain->EnterTaskTray(false);
}

void TFormQuesk::FormHide(vcl::TObject*)
{
    Timer->SetEnabled(false);
    // mirel goes back to the tray only when no disc window is visible; otherwise hiding the
    // launcher would put it there while the user still works in that window.
    if (FormMain && !(FormMountDisc && FormMountDisc->isVisible())) FormMain->EnterTaskTray(true);
}

void TFormQuesk::ImageClick(vcl::TObject* sender)
{
    // The two signals need the main form and do nothing without it; the other pictures start a
    // program directly. ImageDW and ImageDC start the same one and differ only in the argument.
    // The launcher closes in each case, even when no program was found.
    if (sender == ImageVD && FormMain) FormMain->PostSignal(SUITE_REOPEN);
    else if (sender == ImageMI && FormMain) FormMain->PostSignal(SUITE_MEDIA_SETTINGS);
    else if (sender == ImageEW) StartBeside(FindLurvenProgram, "");
    else if (sender == ImageDW) StartBeside(FindOstrelProgram, "");
    else if (sender == ImageDC) StartBeside(FindOstrelProgram, " Mode=Copy");
    else if (sender == ImageVX) StartBeside(FindPellixProgram, "");
    Close();
}
