#pragma once
// The polylines of one plane of a section result as rows of points, for the GetSection of meshes
// and of surfaces: toPoint maps a stored section point to the point its row holds (a mesh keeps
// the position, a surface evaluates itself at the parameters stored there). Null for an index out
// of range or a plane without polylines; empty polylines give no row. AppendSectionRows writes
// the same rows into a caller's flat buffer (AppendPlaneRows those of one plane's polylines).

#include "geometry/core/FlatRows.h"
#include "geometry/core/VertexArray.h"
#include "geometry/core/VertexMatrix.h"
#include "geometry/mesh/SectionParams.h"

#include <cstdint>
#include <memory>
#include <vector>

template <class ToPoint>
std::unique_ptr<CVertexMatrix> SectionRows(const CSectionResult* result, std::int32_t index, ToPoint toPoint)
{
    if (!result || std::uint32_t(index) >= result->planes.size())
        return nullptr;
    const CPlaneSection& plane = result->planes[std::size_t(index)];
    if (plane.empty())
        return nullptr;
    auto out = std::make_unique<CVertexMatrix>();
    for (const CPlaneSection::Line line : plane) {
        if (line.empty())
            continue;
        CVertexArray row;
        row.Points().reserve(line.size());
        for (const SSectionPoint& p : line)
            row.Add(toPoint(p));
        out->Rows().push_back(std::move(row));
    }
    return out;
}

template <class ToPoint>
void AppendPlaneRows(const CPlaneSection& plane, SFlatRows& out, ToPoint toPoint)
{
    for (const CPlaneSection::Line line : plane) {
        if (line.empty())
            continue;
        for (const SSectionPoint& p : line)
            out.points.push_back(toPoint(p));
        out.EndRow();
    }
}

template <class ToPoint>
void AppendSectionRows(const CSectionResult* result, std::int32_t index, SFlatRows& out, ToPoint toPoint)
{
    if (!result || std::uint32_t(index) >= result->planes.size())
        return;
    AppendPlaneRows(result->planes[std::size_t(index)], out, toPoint);
}
