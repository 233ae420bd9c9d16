#include "drawing/templates/TemplateBuilder.h"

#include "drawing/templates/Schablone.h"

std::unique_ptr<CCachedDrawing> CTemplateBuilder::BuildPositionTemplate(CWalzposition& position, int kind,
                                                                        const STemplateLayout& layout)
{
    std::unique_ptr<CSchablone> t = CSchablone::ConstructFromPosition(position, kind, layout);
    t->BuildPositionDimensions(layout);
    return t;
}

std::unique_ptr<CCachedDrawing> CTemplateBuilder::BuildProductDrawing(CWalzprodukt& product, const STemplateLayout& layout)
{
    std::unique_ptr<CSchablone> t = CSchablone::ConstructFromProduct(product);
    t->BuildProductDimensions(product, layout);
    return t;
}

std::unique_ptr<CCachedDrawing> CTemplateBuilder::BuildToolDrawing(CWalzprodukt& product, unsigned flags,
                                                                   const STemplateLayout& layout)
{
    const int f = static_cast<int>(flags);
    std::unique_ptr<CSchablone> t = CSchablone::ConstructToolDrawing(product, f, layout);
    if (t)
        t->BuildToolDimensions(product, f, layout);
    return t;
}

std::unique_ptr<CCachedDrawing> CTemplateBuilder::BuildFrontView(CWalzprodukt& product, unsigned flags,
                                                                 const STemplateLayout& layout)
{
    const int f = static_cast<int>(flags);
    std::unique_ptr<CSchablone> t = CSchablone::BuildFrontViewTemplate(product, f, layout);
    if (t)
        t->BuildFrontViewDimensions(product, f, layout);
    return t;
}

void InstallDrawingBuilder() { SetDrawingBuilder(std::make_shared<CTemplateBuilder>()); }
