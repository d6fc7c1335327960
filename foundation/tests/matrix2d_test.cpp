// Dense matrices: row pointers, resizing in memory order, the "Matrix2D" element and damaged elements.
#include "foundation/matrix2d.h"

#include <gtest/gtest.h>

#include <sstream>

// Checks how Matrix2D lays out, writes and reads a dense block of numbers. One row-major block
// behind Data() ties the tests together: m[r] points into it, Resize cuts it into rows of another
// length, and Write puts it out in the same order, so that Read gives the same cells back. The
// damaged elements check that Read reports a mismatch between the sizes and the payload.
TEST(Matrix2D, RowPointersAndResize) {
    Matrix2D<int> m(2, 3);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = 10 * r + c;
    EXPECT_EQ(m.Count(), 6u);
    EXPECT_EQ(m[1], m.Data() + 3);
    // The block stays 0, 1, 2, 10, 11, 12 and is only cut anew into {0, 1}, {2, 10}, {11, 12}.
    EXPECT_EQ(m.Resize(3, 2), 3u);
    // Memory order is kept: [1][0] is the old [0][2].
    EXPECT_EQ(m[1][0], 2);
    EXPECT_EQ(m[2][1], 12);
    EXPECT_EQ(m[2], m.Data() + 4);

    Matrix2D<float> empty(0, 5);
    EXPECT_EQ(empty.Count(), 0u);
    EXPECT_EQ(empty.RowPointerCount(), 0u);
    // Free drops the values but Rows() still says 3, so a row count does not prove that there is
    // data.
    m.Free();
    EXPECT_EQ(m.Count(), 0u);
    EXPECT_EQ(m.Rows(), 3u);
}

TEST(Matrix2D, WritesAndReadsTheElement) {
    Matrix2D<float> m(2, 3);
    for (int i = 0; i < 6; ++i)
        m.Data()[i] = static_cast<float>(i) + 0.5f;
    std::ostringstream os;
    {
        XmlWriter w(os);
        m.Write(w);
    }
    // count 6, then 0.5, 1.5, ... 5.5 row by row.
    EXPECT_EQ(os.str(), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                        "<Matrix2D x=\"2\" y=\"3\" Encryption=\"BASE64\">\n"
                        "BgAAAAAAAD8AAMA/AAAgQAAAYEAAAJBAAACwQA==</Matrix2D>\n");
    std::istringstream is(os.str());
    XmlReader r(is);
    Matrix2D<float> back;
    back.Read(r);
    EXPECT_TRUE(r.Ok()) << r.ErrorText();
    // x carries the rows and y the columns; swapping them on either side would show here.
    ASSERT_EQ(back.Rows(), 2u);
    ASSERT_EQ(back.Columns(), 3u);
    EXPECT_EQ(back[1][2], 5.5f);
    EXPECT_EQ(back[0][1], 1.5f);
}

TEST(Matrix2D, DamagedElements) {
    struct Case {
        const char* name;
        const char* doc;
    } cases[] = {
        // 2 x 1 with a payload of 3 ints.
        {"more values than x * y",
         "<Matrix2D x=\"2\" y=\"1\" Encryption=\"BASE64\">\nAwAAAAEAAAACAAAAAwAAAA==</Matrix2D>"},
        {"fewer values than x * y",
         "<Matrix2D x=\"2\" y=\"2\" Encryption=\"BASE64\">\nAQAAAAEAAAA=</Matrix2D>"},
        {"huge sizes, tiny payload",
         "<Matrix2D x=\"4000000000\" y=\"4000000000\" Encryption=\"BASE64\">\nAAAAAA==</Matrix2D>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream is(c.doc);
        XmlReader r(is);
        // Sizing the third matrix from x * y before looking at the payload would ask for 1.6e19
        // elements.
        Matrix2D<int> m;
        m.Read(r);
        EXPECT_FALSE(r.Ok());
        EXPECT_EQ(r.ErrorText(), "Error : Unable to read array.\n occured at:Matrix2D.\n");
        EXPECT_EQ(m.Count(), 0u);
    }
}
