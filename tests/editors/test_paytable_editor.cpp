// The pay-table editor model: grid fill, change detection and saving files
// that the pay table's own loader reads back.
#include <gtest/gtest.h>

#include "editors/paytable_editor.h"
#include "platform/clock.h"
#include "support/testenv.h"
#include "tables/globals.h"
#include "tables/reftables.h"

namespace {

// Tests CEditPay, which shows a pay table as a grid, detects edits and writes the file again.
// open() writes a file, names it in the shared sEditPayTableFilename and lets a new model load it
// into the shared stPayTbl, from which the grid is compared. A successful save reloads stPayTbl
// and the grid; a failed one leaves both alone. The third row here has six code parts, one more
// than the grid has columns for.
const char* const kTable = "<START_PAY_CTL>\r\n99213,45.00,36.00\r\n99214-25,60.00,48.00\r\nA-B-C-D-E-F,1,2\r\n"
                           "<END_PAY_CTL>\r\n";

class PayEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        vq::setTimeZone("UTC");
        // A fixed time and zone make the "Written on" line of a saved file predictable, so whole
        // files can be compared.
        vq::setClock([] { return std::time_t(1538402709); });  // Mon Oct  1 14:05:09 2018
    }
    // The clock is shared by the whole process, so the fixed one must not remain for later tests.
    void TearDown() override { vq::setClock(nullptr); }

    void open(const std::string& content = kTable) {
        path = dir.write("PAY.TBL", content);
        // Closing with Yes takes its file name from this global, so it must match the file just
        // written.
        sEditPayTableFilename = CString(path);
        ed = CEditPay();
        // The five names become the headings of the code columns; an empty one is shown as UNUSED.
        ed.InitializeParam(CString(path), {"<CPT>", "<MOD1>", "", "", ""});
        ed.OnInitDialog();
    }
    std::vector<std::string> row(int r) const {
        std::vector<std::string> v;
        for (int c = 0; c < CEditPay::kCols; ++c) v.push_back(ed.TextMatrix(r, c).str());
        return v;
    }

    vqtest::TempDir dir;
    vqtest::LogCapture log;
    std::string path;
    CEditPay ed;
};

using Row = std::vector<std::string>;

}  // namespace

TEST_F(PayEditorTest, GridShowsHeadersNumberedRowsAndNineteenEmptyRows) {
    open("<START_PAY_CTL>\r\n1,1,1\r\n2,2,2\r\n3,3,3\r\n4,4,4\r\n5,5,5\r\n<END_PAY_CTL>\r\n");
    // stPayTbl is shared, so this shows that rows 4 and 5 of the longer table do not linger in the
    // grid.
    open();  // a shorter table after a longer one
    EXPECT_EQ(ed.title(), "Change Pay Table - " + path);
    // Three table rows, plus the heading row and nineteen empty rows.
    ASSERT_EQ(ed.Rows(), 3 + 20);
    EXPECT_EQ(row(0), (Row{"ID ", "<CPT>", "<MOD1>", "UNUSED", "UNUSED", "UNUSED", "ALLOW", "PAY"}));
    EXPECT_EQ(row(1), (Row{"1", "99213", "", "", "", "", "45.00", "36.00"}));
    EXPECT_EQ(row(2), (Row{"2", "99214", "25", "", "", "", "60.00", "48.00"}));
    // The sixth part, F, has no column: the row shows A to E and then the two amounts.
    EXPECT_EQ(row(3), (Row{"3", "A", "B", "C", "D", "E", "1", "2"}));
    for (int r = 4; r < ed.Rows(); ++r) EXPECT_EQ(row(r), Row(8, "")) << r;
    EXPECT_FALSE(ed.changePayTable());
}

TEST_F(PayEditorTest, UnreadableFileGivesAnEmptyGrid) {
    ed.InitializeParam(CString(dir.file("missing.tbl")), {"", "", "", "", ""});
    ed.OnInitDialog();
    // With no table rows, the heading and the nineteen empty rows remain, and one log line reports
    // the file.
    EXPECT_EQ(ed.Rows(), 20);
    EXPECT_EQ(ed.TextMatrix(0, 1), "UNUSED");
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(PayEditorTest, ChangeDetection) {
    struct Case {
        const char* what;
        int row, col;
        const char* text;
        bool changed;
    };
    // The table fills rows 1 to 3, so row 4 is the first empty one and row 20 lies well inside the
    // 23-row grid.
    for (Case c : {Case{"amount", 1, 6, "45.01", true}, Case{"id part", 2, 2, "26", true},
                   Case{"same text", 1, 7, "36.00", false}, Case{"number column is fixed", 1, 0, "9", false},
                   Case{"header is fixed", 0, 1, "X", false},
                   // anything typed into the rows after the table counts
                   Case{"new row, code only", 4, 1, "99215", true}, Case{"new row far down", 20, 6, "1.00", true}}) {
        open();
        ed.SetTextMatrix(c.row, c.col, CString(c.text));
        EXPECT_EQ(ed.changePayTable(), c.changed) << c.what;
        // The closing question must agree with the change detection until OnCancel silences it.
        EXPECT_EQ(!ed.closingQuestion().empty(), c.changed) << c.what;
        ed.OnCancel();
        EXPECT_EQ(ed.closingQuestion(), "") << c.what;
    }
}

TEST_F(PayEditorTest, SaveWritesTheSectionAndReadsBackToTheSameRows) {
    open();
    ed.SetTextMatrix(1, 6, "50.00");
    ed.SetTextMatrix(4, 1, "J1100");  // a new row with only its code
    ed.SetTextMatrix(5, 1, "99215");  // code, empty part, modifier
    ed.SetTextMatrix(5, 3, "59");
    ed.SetTextMatrix(5, 6, "10");
    ed.SetTextMatrix(5, 7, "8.5");
    ed.SetTextMatrix(6, 6, "7.00");   // no code: not written
    ed.SetTextMatrix(3, 1, "");       // clearing the code deletes the row
    ASSERT_TRUE(ed.saveToFile(CString(path))) << ed.lastError();
    // Rows keep their grid order, with row 3 gone and row 6 skipped. "J1100,," keeps both commas
    // for its empty amounts, and "99215--59" keeps both hyphens so that 59 stays the third part.
    EXPECT_EQ(vqtest::readFile(path),
              "// Varnoquiste - Pay Table Written on: Mon Oct  1 14:05:09 2018\r\n\r\n<START_PAY_CTL>\r\n"
              "99213,50.00,36.00\r\n99214-25,60.00,48.00\r\nJ1100,,\r\n99215--59,10,8.5\r\n<END_PAY_CTL>\r\n");
    // Saving reads the file back into stPayTbl: two old rows and two new ones, so 99215 is at
    // index 3.
    ASSERT_EQ(stPayTbl.count, 4);
    EXPECT_EQ(stPayTbl[3].sIDPart[0], "99215");
    EXPECT_EQ(stPayTbl[3].sIDPart[1], "");
    EXPECT_EQ(stPayTbl[3].sIDPart[2], "59");  // the empty part keeps its position
    EXPECT_EQ(stPayTbl[2].sAllowed, "");
    EXPECT_EQ(ed.Rows(), 4 + 20);
    EXPECT_FALSE(ed.changePayTable());
    EXPECT_EQ(ed.closingQuestion(), "");
}

TEST_F(PayEditorTest, CellsThatCannotBeStoredAreRefusedAndNothingIsWritten) {
    struct Case {
        int row, col;
        const char* text;
    };
    // Commas, hyphens, "//" and line breaks have a meaning in the file and would change how the
    // row reads back. The other texts are not amounts: no number, two points, or a sign alone.
    for (Case c : {Case{1, 1, "992,13"}, Case{1, 2, "2-5"}, Case{1, 6, "45//x"}, Case{1, 7, "abc"},
                   Case{2, 6, "1.2.3"}, Case{1, 3, "a\nb"}, Case{4, 6, "-"}}) {
        open();
        // A row without a code is skipped on saving, so row 4 needs one before its amount is
        // checked.
        if (c.row == 4) ed.SetTextMatrix(4, 1, "NEW");
        ed.SetTextMatrix(c.row, c.col, CString(c.text));
        EXPECT_FALSE(ed.saveToFile(CString(path))) << c.text;
        EXPECT_NE(ed.lastError().find("Row " + std::to_string(c.row)), std::string::npos) << ed.lastError();
        // Checking comes before writing: one bad cell leaves the whole file as it was, and the
        // edit stays pending.
        EXPECT_EQ(vqtest::readFile(path), kTable) << c.text;
        EXPECT_TRUE(ed.changePayTable()) << c.text;
    }
}

TEST_F(PayEditorTest, AmountsMayBeEmptySignedOrWhole) {
    // Each text is tried on a newly opened table; blanks around an amount are accepted too.
    for (const char* a : {"", "45", "-3.50", "+1", ".5", " 7.25 "}) {
        open();
        ed.SetTextMatrix(1, 6, CString(a));
        EXPECT_TRUE(ed.saveToFile(CString(path))) << a << ": " << ed.lastError();
    }
}

TEST_F(PayEditorTest, MoreRowsThanThePayTableHoldsAreRefused) {
    std::string t = "<START_PAY_CTL>\r\n";
    for (int i = 0; i < kMaxPayRows; ++i) t += "C" + std::to_string(i) + ",1.00,1.00\r\n";
    t += "<END_PAY_CTL>\r\n";
    open(t);
    ASSERT_EQ(stPayTbl.count, kMaxPayRows);
    EXPECT_TRUE(ed.saveToFile(CString(path))) << ed.lastError();
    // Row 0 holds the headings, so this is the first empty row after a full table, and its code
    // would make one row too many.
    ed.SetTextMatrix(kMaxPayRows + 1, 1, "ONEMORE");
    EXPECT_FALSE(ed.saveToFile(CString(path)));
    // The file still holds the result of the first save.
    EXPECT_EQ(vqtest::readFile(path).find("ONEMORE"), std::string::npos);
}

TEST_F(PayEditorTest, UnwritableFileIsLoggedAndTheGridKept) {
    open();
    ed.SetTextMatrix(1, 6, "99.00");
    std::string bad = dir.file("no-folder/PAY.TBL");
    EXPECT_FALSE(ed.saveToFile(CString(bad)));
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(), "Cannot open config param file: " + bad + "for save.");
    EXPECT_EQ(ed.TextMatrix(1, 6), "99.00");
    // A failed save does not reload, so the shared table keeps the loaded 45.00 while the grid
    // holds 99.00.
    EXPECT_EQ(stPayTbl[0].sAllowed, "45.00");
    // Closing with Yes saves to the edited file name.
    EXPECT_TRUE(ed.DestroyWindow(true));
    EXPECT_NE(vqtest::readFile(path).find("99213,99.00,36.00"), std::string::npos);
}

TEST_F(PayEditorTest, GridKeysMoveTheRowMarkerFromRowTwoOn) {
    open();
    ed.SetRowCol(1, 4);
    ed.OnKeyDownGrid();
    EXPECT_EQ(ed.Row(), 1);  // row 1: nothing happens
    EXPECT_EQ(ed.Col(), 4);
    ed.SetRowCol(2, 4);
    ed.OnKeyDownGrid();
    // Down moves one row, returns to column 1 and colours that cell; the row just left gets its
    // plain colour back.
    EXPECT_EQ(ed.Row(), 3);
    EXPECT_EQ(ed.Col(), 1);
    EXPECT_EQ(ed.cellColour(3, 1).fore, CEditPay::kMarkFore);
    EXPECT_EQ(ed.cellColour(3, 1).back, CEditPay::kMarkBack);
    EXPECT_EQ(ed.cellColour(2, 1).fore, CEditPay::kPlainFore);
    // Two steps up, from row 3 through row 2 to row 1.
    ed.OnKeyUpGrid();
    ed.OnKeyUpGrid();
    EXPECT_EQ(ed.Row(), 1);
    ed.SetRowCol(ed.Rows() - 1, 1);
    ed.OnKeyDownGrid();
    EXPECT_EQ(ed.Row(), ed.Rows() - 1);  // never past the last row
}

TEST_F(PayEditorTest, CellEditorWritesOnlyEditableCells) {
    open();
    ed.SetRowCol(2, 6);
    ed.ShowEditBox();
    EXPECT_TRUE(ed.editBoxVisible());
    EXPECT_EQ(ed.editBoxText(), "60.00");
    // Closing the box hands its final text to the cell it was opened on.
    ed.HideEditBox("61.00");
    EXPECT_FALSE(ed.editBoxVisible());
    EXPECT_EQ(ed.TextMatrix(2, 6), "61.00");
    ed.SetRowCol(0, 6);
    ed.ShowEditBox();
    // The same calls on the heading row change nothing.
    ed.HideEditBox("X");
    EXPECT_EQ(ed.TextMatrix(0, 6), "ALLOW");
}
