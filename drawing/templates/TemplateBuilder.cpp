/*
 * Turns a rolling position or product into a finished template in two steps: the geometry is
 * constructed first, then the dimensions are built on it, so the order must stay. Tool drawing and
 * front view requests are answered with null.
 */
#include "drawing/templates/TemplateBuilder.h"

#include "drawing/templates/Schablone.h"

std::unique_ptr<CCachedDrawing> CTemplateBuilder::BuildPositionTemplate(CWalzposition& position, int kind,
                                                                        const STemplateLayout& layout)
{
    std::unique_ptr<CSchablone> t = CSchablone::ConstructFromPosition(position, kind, layout);
    // t is used without a null test, which relies on ConstructFromPosition giving an empty
    // template instead of null.
    t->BuildPositionDimensions(layout);
    return t;
}

std::unique_ptr<CCachedDrawing> CTemplateBuilder::BuildProductDrawing(CWalzprodukt& product, const STemplateLayout& layout)
{
    std::unique_ptr<CSchablone> t = CSchablone::ConstructFromProduct(product);
    t->BuildProductDimensions(product, layout);
    return t;
}

std::unique_ptr<CCachedDrawing> CTemplateBuilder::BuildToolDrawing(CWalzprodukt&, unsigned, const STemplateLayout&)
{
    return nullptr;
}

std::unique_ptr<CCachedDrawing> CTemplateBuilder::BuildFrontView(CWalzprodukt&, unsigned, const STemplateLayout&)
{
    return nullptr;
}

void InstallDrawingBuilder() { SetDrawingBuilder(std::make_shared<CTemplateBuilder>()); }
