#include "frmProgressfrm.h"

#include <QLabel>
#include <QProgressBar>
#include <gtest/gtest.h>

TEST(TfrmProgress, EveryShowResetsBothGaugesAndKeepsTheStatusLine)
{
    TfrmProgress frm;
    for (int round = 0; round < 2; ++round) {
        frm.gTotal->setMaximum(10);
        frm.gTotal->setValue(7);
        frm.gCurrent->setMaximum(400);
        frm.gCurrent->setValue(300);
        frm.Label1->setText("Downloading 240305140709p.xmt");
        frm.setWindowTitle("Sending");
        frm.hide();

        frm.show();

        EXPECT_EQ(frm.windowTitle(), "Progress");
        EXPECT_EQ(frm.gTotal->value(), 0);
        EXPECT_EQ(frm.gCurrent->value(), 0);
        EXPECT_EQ(frm.gTotal->maximum(), 10);
        EXPECT_EQ(frm.Label1->text(), "Downloading 240305140709p.xmt");
    }
}
