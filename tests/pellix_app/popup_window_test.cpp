// The notification window: notices one a second, its modes and its settings dialog.
#include "main_window_fixture.h"

#include "pellix/formconfigpwin.h"
#include "pellix/popupwindow.h"
#include "platform/vcl/toolkittexts.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>

using namespace pellixtest;

namespace {

// The program speaks Japanese throughout: its own words, and the toolkit's in the file
// dialogs and the boxes' buttons; no caption names the product twice.
TEST_F(MainWindow, NoEnglishWordsAndNoDoubledProductName)
{
    TFormMain& f = Open();
    EXPECT_EQ(f.PopupWindow()->LabelOpen->Caption(), J("ようこそ画面を開く"));
    EXPECT_EQ(f.PopupWindow()->LabelRecv->Caption(), J("待機中"));
    f.PopupWindow()->ShowReceived(40);
    EXPECT_EQ(f.PopupWindow()->LabelRecv->Caption(), J("受信中...") + "40%");
    EXPECT_EQ(vcl::ToolkitLanguage(), "ja");
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().toStdString(), "キャンセル");
    EXPECT_NE(QCoreApplication::translate("QFileDialog", "Look in:").toStdString(), "Look in:");
    TFormConfigPwin config(&f);
    EXPECT_EQ(config.Caption(), J("Nolvaro POP Window の設定"));
}

TEST_F(MainWindow, NoticesShowOneASecondAndTheLastStays)
{
    TFormMain& f = Open();
    TFormPopupWindow& w = *f.PopupWindow();
    w.AddNotice("first");
    w.AddNotice("");
    t_.Advance(1000);
    EXPECT_EQ(w.LabelComment->Caption(), "first");
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(f.isVisible());   // the first tick shows the main window
    t_.Advance(1000);
    EXPECT_EQ(w.LabelComment->Caption(), J("新しいファイルが届いています。"));
    t_.Advance(3000);
    EXPECT_EQ(w.LabelComment->Caption(), J("新しいファイルが届いています。"));
    w.Image2->Click();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(MainWindow, TheHiddenModeTakesNoticesWithoutShowingAndTheDialogSetsIt)
{
    TFormMain& f = Open();
    TFormPopupWindow& w = *f.PopupWindow();
    w.Show();
    t_.OnModal<TFormConfigPwin>([](TFormConfigPwin& d) {
        EXPECT_EQ(d.ComboBox1->ItemIndex(), 0);
        d.ComboBox1->SetItemIndex(2);
        d.ComboBox2->SetItemIndex(1);
        d.Button1->Click();
    });
    f.MenuOptiConfigPwin->Click();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(f.ComboBoxPWMode->ItemIndex(), 2);
    EXPECT_EQ(f.ComboBoxPWComment->ItemIndex(), 1);
    w.AddNotice("quiet");
    t_.Advance(1000);
    EXPECT_TRUE(w.Notices().empty());
    EXPECT_FALSE(w.isVisible());

    // Mode 1 leaves the window as it is.
    t_.OnModal<TFormConfigPwin>([](TFormConfigPwin& d) {
        d.ComboBox1->SetItemIndex(1);
        d.Button1->Click();
    });
    f.MenuOptiConfigPwin->Click();
    EXPECT_FALSE(w.isVisible());
}

} // namespace
