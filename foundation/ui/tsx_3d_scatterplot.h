// 3-D scatter plots (points with colours, error extents and marks fitted into a plot box, drawn in one of
// four object modes with the annotated axes box, picked under the mouse) and grid surfaces.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ui/tsx_3d_render.h"

class XmlReader;
class XmlWriter;

class TSX3DScatterplot {
public:
    struct PointRecord {
        TSX3DPoint position;
        TSX3DPoint drawing;
        TSX3DPoint extent;
        TSX3DPoint drawingExtent;
        TSX3DPoint colour{1, 1, 1};
        bool highlighted = false;
        bool marked = false;
    };

    static constexpr int kPixel = 1;
    static constexpr int kSmoothPixel = 2;
    static constexpr int kDiamond = 3;
    static constexpr int kSphere = 4;

    TSX3DScatterplot();
    ~TSX3DScatterplot();

    void Clear();
    // Room for n points (a scene about to be filled).
    void Reserve(std::size_t n) { points_.reserve(n); }
    int AddPoint(double x, double y, double z);
    void SetColour(int index, double r, double g, double b);
    void SetExtent(int index, double ex, double ey, double ez);
    void SetHighlighted(int index, bool on);
    void SetMarked(int index, bool on);
    bool IsMarked(int index) const;
    // Fits the points into the drawing box; must follow every change of points before the next Draw.
    void Prepare(bool proportional, bool extents);
    void Draw(TSX3DDrawContext& dc);
    // The point under the window position (top-down pixels), or -1.
    int Pick(const TSX3DRender& renderer, int x, int y) const;
    // Window position of a point (top-down pixels, rounded); (-1, -1) for an index out of range.
    std::pair<int, int> ScreenPosition(const TSX3DRender& renderer, int index) const;
    void GrowObjects();
    void ShrinkObjects();
    void IncreaseOpacity();
    void DecreaseOpacity();
    void WriteXml(XmlWriter& writer) const;
    void ReadXml(XmlReader& reader);

    int Size() const { return static_cast<int>(points_.size()); }
    const PointRecord& Point(int index) const { return points_[static_cast<std::size_t>(index)]; }
    const TSX3DPoint& DataMinimum() const { return dataMin_; }
    const TSX3DPoint& DataMaximum() const { return dataMax_; }
    const TSX3DPoint& BoxMinimum() const { return boxMin_; }
    const TSX3DPoint& BoxMaximum() const { return boxMax_; }
    bool ExtentsShown() const { return extents_; }
    int Mode() const { return mode_; }
    void SetMode(int mode) { mode_ = mode; }
    float ObjectSize() const { return objectSize_; }
    void SetObjectSize(float size) { objectSize_ = size; }
    float Opacity() const { return opacity_; }
    void SetOpacity(float opacity) { opacity_ = opacity; }
    bool Grid() const { return grid_; }
    void SetGrid(bool on) { grid_ = on; }

    std::string xTitle = "X";
    std::string yTitle = "Y";
    std::string zTitle = "Z";

private:
    bool Valid(int index) const { return index >= 0 && index < Size(); }
    void DrawObjects(TSX3DDrawContext& dc);
    void DrawExtents(TSX3DDrawContext& dc);
    void DrawPointBatch(TSX3DDrawContext& dc);
    void MakePointArrays();
    // Modes 2 to 4 as point sprites traced by shaders; false when the context has no such shaders.
    bool DrawSprites(TSX3DDrawContext& dc);
    void DrawOctahedra(TSX3DDrawContext& dc);
    void DrawSpheres(TSX3DDrawContext& dc);
    double HighlightHalfSize() const;

    std::vector<PointRecord> points_;
    TSX3DPoint dataMin_{0, 0, 0};
    TSX3DPoint dataMax_{1, 1, 1};
    TSX3DPoint boxMin_{0, 0, 0};
    TSX3DPoint boxMax_{0, 0, 0};
    float objectSize_ = 1.0f;
    float opacity_ = 0.2f;
    bool extents_ = false;
    int mode_ = kSmoothPixel;
    bool grid_ = true;

    // Arrays of the batched objects, made again when the points or the object size changed.
    struct Batch {
        std::vector<float> vertices;
        std::vector<float> normals;
        std::vector<unsigned char> colours;
        // The point each element of the arrays is, and the order of a frame.
        std::vector<int> points;
        std::vector<unsigned> order;
        bool valid = false;
        float size = 0;
        int mode = 0;
    };
    Batch batch_;
};

// A rectangular grid surface with a normal and a colour per vertex.
class TSX3DSurface {
public:
    TSX3DSurface(int rows, int columns);

    void SetVertex(int row, int column, double x, double y, double z);
    void SetVertexColour(int row, int column, int red, int green, int blue);
    void ComputeNormals();
    void Draw(TSX3DDrawContext& dc) const;

    int Rows() const { return rows_; }
    int Columns() const { return columns_; }
    const TSX3DPoint& Vertex(int row, int column) const { return vertices_[Index(row, column)]; }
    const TSX3DPoint& Normal(int row, int column) const { return normals_[Index(row, column)]; }

private:
    std::size_t Index(int row, int column) const {
        return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column);
    }
    bool Valid(int row, int column) const { return row >= 0 && row < rows_ && column >= 0 && column < columns_; }

    int rows_ = 0;
    int columns_ = 0;
    std::vector<TSX3DPoint> vertices_;
    std::vector<TSX3DPoint> normals_;
    std::vector<std::uint8_t> colours_;
};
