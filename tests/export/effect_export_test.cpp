// The water, wave-maker, flare, remanence and vegetable shapes built from nodes, and the
// vegetable command that writes one.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>

#include "export_fixture.h"
#include "text_log_capture.h"
#include "vyx/3d/flare_shape.h"
#include "vyx/3d/register_3d.h"
#include "vyx/3d/seg_remanence_shape.h"
#include "vyx/3d/texture_blend.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/vegetable_shape.h"
#include "vyx/3d/water_shape.h"
#include "vyx/misc/file.h"

using namespace VXMISC;
using namespace VX3D;
using namespace VXEXPORTTEST;
namespace fs = std::filesystem;

namespace
{

// Both helper kinds below are plain GenericObject instances under HELPER_CLASS_ID, so the class id
// is what tells a flare from a wave maker.
constexpr Class_ID FLARE_CLASS_ID(0x4e913532, 0x1234);
constexpr Class_ID WAVE_MAKER_CLASS_ID(0x77e24828, 0x5678);

// A mesh of the given corners (z = 0) fanned from corner 0, with one texture vertex per vertex.
TriObject* fan(std::initializer_list<Point3> corners)
{
	// Needs at least three corners, because n corners give n - 2 triangles: five corners become
	// (0,1,2), (0,2,3) and (0,3,4).
	TriObject* t = CreateNewTriObject();
	Mesh& m = t->GetMesh();
	const int n = int(corners.size());
	m.setNumVerts(n);
	int i = 0;
	for (const Point3& p : corners)
		m.verts[size_t(i++)] = p;
	m.setNumFaces(n - 2);
	for (int f = 0; f < n - 2; ++f)
		m.faces[size_t(f)].setVerts(0, f + 1, f + 2);
	// Channel 1 is switched on before its vertices and faces are sized and filled. A corner's z is
	// kept in the mesh but plays no part in the mapping, so (1,0,0) and (1,0,1) both get (0.25,
	// 0).
	m.setMapSupport(1, TRUE);
	m.setNumMapVerts(1, n);
	for (int v = 0; v < n; ++v)
		m.mapVerts(1)[v] = Point3(m.verts[size_t(v)].x / 4.f, m.verts[size_t(v)].y / 4.f, 0.f);
	m.setNumMapFaces(1, n - 2);
	// The map faces use the same indices as the mesh faces, which keeps texture vertex v tied to
	// mesh vertex v.
	for (int f = 0; f < n - 2; ++f)
		m.mapFaces(1)[f].setTVerts(0, f + 1, f + 2);
	return t;
}

// Builds small scene nodes, runs the exporter on them and looks at the shape that comes back.
// Materials belong to Ip's scene list and texture maps to Maps, so the tests pass plain pointers
// around and never free either.
class EffectExportTest : public CExportTest
{
protected:
	void SetUp() override
	{
		CExportTest::SetUp();
		registerSerial3d();
	}
	void TearDown() override
	{
		// The materials were given plain pointers to these maps, so no node may be exported once
		// the list is emptied.
		Maps.clear();
		CExportTest::TearDown();
	}
	// The absolute flag decides how texture paths are stored: the flare test gets
	// "C:\fx\flare0.tga" with it and "flare0.tga" without it.
	CExportVyx exporter(bool absolute = false)
	{
		return CExportVyx(false, false, absolute, &Ip, "Vyx Export", nullptr);
	}
	// The returned pointer stays valid until TearDown. Adding further maps may move the
	// unique_ptrs inside the vector, but not the objects they own.
	BitmapTex* bitmap(const char* file)
	{
		Maps.push_back(std::make_unique<BitmapTex>());
		BitmapTex* b = static_cast<BitmapTex*>(Maps.back().get());
		b->AddParamBlock(0, "map");
		// Cropping starts switched off, so the 0.5 clip values below have no say until a test
		// turns "apply" on. The water test addresses it as ParamID(1), so it should remain the
		// first parameter added.
		param(*b, "apply", TYPE_BOOL, 0);
		for (const char* clip : {"clipu", "clipv", "clipw", "cliph"})
			param(*b, clip, TYPE_FLOAT, 0.5f);
		b->SetMapName(file);
		return b;
	}
	// A water node: a mesh with the water material holding the given maps (by slot).
	INode* water(TriObject* object, std::initializer_list<std::pair<int, Texmap*>> maps)
	{
		Ip.SceneMaterials().push_back(std::make_unique<Mtl>(VYX_MATERIAL_CLASS_ID));
		Mtl* m = Ip.SceneMaterials().back().get();
		m->SetName("water");
		m->AddParamBlock(0, "mtl");
		param(*m, "bWater", TYPE_BOOL, 1);
		// A slot takes two parameters, a switch and a map: slot 5 sets bEnableSlot_5 and
		// tTexture_5.
		for (const auto& [slot, map] : maps)
		{
			param(*m, ("bEnableSlot_" + std::to_string(slot)).c_str(), TYPE_BOOL, 1);
			param(*m, ("tTexture_" + std::to_string(slot)).c_str(), map);
		}
		// Comes back as the x scale of height map 1, the one made from slot 5.
		param(*m, "fBumpUScale", TYPE_FLOAT, 2.f);
		INode* n = addNode("Lake", object);
		n->SetMtl(m);
		// The pool id is a parameter of the node itself, unlike the helper settings, which sit on
		// the node's object.
		n->AddParamBlock(0, "node");
		param(*n, "iWaterPoolID", TYPE_INT, 3);
		return n;
	}
	// The parameter block goes on the object, so values have to be added through params() and not
	// on the returned node.
	INode* helper(Class_ID cid, const char* name, INode* parent = nullptr)
	{
		auto* obj = new GenericObject(cid, HELPER_CLASS_ID);
		obj->AddParamBlock(0, "helper");
		return addNode(name, obj, parent);
	}
	// Dereferences the node's object, so it must not be called on a node made with a null one,
	// such as "Parent".
	static Animatable& params(INode& n) { return *n.GetObjectRef(); }
	// The caller owns what buildShape returns. A shape of another type is deleted and null is
	// returned, so a null result from build<CWaterShape> means either no shape or the wrong one.
	// The failure tests ask for build<IShape>, where null can only mean that nothing was built.
	template <class T> std::unique_ptr<T> build(INode& n, bool absolute = false)
	{
		CExportVyx e = exporter(absolute);
		IShape* shape = e.buildShape(n, 0, nullptr, true);
		auto* typed = dynamic_cast<T*>(shape);
		if (!typed)
			delete shape;
		return std::unique_ptr<T>(typed);
	}
	// Held through the base type because one test adds a map that is not a BitmapTex.
	std::vector<std::unique_ptr<Texmap>> Maps;
};

} // namespace

TEST_F(EffectExportTest, WaterShapeFromTheWaterMaterial)
{
	// A concave outline: the water polygon is its convex hull.
	INode* lake = water(fan({{0, 0, 0}, {4, 0, 0}, {2, 1, 0}, {4, 4, 0}, {0, 4, 0}}),
	                    {{1, bitmap("sky.tga")}, {5, bitmap("bump.tga")}, {6, bitmap("wave.tga")}});
	std::unique_ptr<CWaterShape> shape = build<CWaterShape>(*lake);
	ASSERT_NE(shape, nullptr);
	// Five corners go in and four come out: (2,1) lies inside the square made by the others, so
	// the hull drops it.
	EXPECT_EQ(shape->getShape().Vertices.size(), 4u);
	EXPECT_TRUE(shape->getShape().isConvex());
	// The order is swapped between material and shape: slot 6 becomes height map 0 and slot 5
	// becomes height map 1.
	EXPECT_EQ(dynamic_cast<CTextureFile*>(shape->getHeightMap(0))->getFileName(), "wave.tga");
	EXPECT_EQ(dynamic_cast<CTextureFile*>(shape->getHeightMap(1))->getFileName(), "bump.tga");
	EXPECT_EQ(shape->getHeightMapScale(1).x, 2.f);
	// With slot 1 alone the environment map is a plain texture file. Slot 2 is what turns it into
	// a blend, as the pond shows further down.
	EXPECT_NE(dynamic_cast<CTextureFile*>(shape->getEnvMap(0)), nullptr);
	EXPECT_EQ(shape->getEnvMap(1), nullptr);
	EXPECT_EQ(shape->getColorMap(), nullptr);
	EXPECT_EQ(shape->getWaterPoolID(), 3u);
	// Nothing in the scene sets the height factor, splash or distance, so these three lines pin
	// the defaults.
	EXPECT_EQ(shape->getWaterHeightFactor(), 1.f);
	EXPECT_TRUE(shape->isSplashEnabled());
	EXPECT_EQ(shape->getDistMax(), 1000.f);

	// Two environment maps above the water are blended; a diffuse map is laid on by the texture
	// vertices (u = x / 4, v flipped), here with a crop of (0.5, 0.5, 0.5, 0.5).
	BitmapTex* sand = bitmap("sand.tga");
	IParamBlock2* block = sand->GetParamBlock(0);
	block->SetValue(ParamID(1), 0, 1); // "apply"
	INode* pond = water(fan({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}}), {{1, bitmap("sky.tga")},
	                                                                        {2, bitmap("night.tga")},
	                                                                        {5, bitmap("bump.tga")},
	                                                                        {6, bitmap("wave.tga")},
	                                                                        {7, sand}});
	shape = build<CWaterShape>(*pond);
	ASSERT_NE(shape, nullptr);
	EXPECT_NE(dynamic_cast<CTextureBlend*>(shape->getEnvMap(0)), nullptr);
	ASSERT_NE(shape->getColorMap(), nullptr);
	CVector2f c0, c1, offset;
	shape->getColorMapMatrix(c0, c1, offset);
	// Three points that are not on one line fix all six numbers of the matrix. Worked through,
	// (0,0) gives (0.5, 1), (4,0) gives (1, 1) and (4,4) gives (1, 0.5), so c0 is (0.125, 0), c1
	// is (0, -0.125) and the offset is (0.5, 1).
	for (const CVector2f& p : {CVector2f(0, 0), CVector2f(4, 4), CVector2f(4, 0)})
	{
		const float u = c0.x * p.x + c1.x * p.y + offset.x, v = c0.y * p.x + c1.y * p.y + offset.y;
		EXPECT_NEAR(u, 0.5f + 0.5f * p.x / 4.f, 1e-4f) << p.x << "," << p.y;
		EXPECT_NEAR(v, 0.5f + 0.5f * (1.f - p.y / 4.f), 1e-4f) << p.x << "," << p.y;
	}
}

TEST_F(EffectExportTest, WaterShapeErrorsGiveNoShape)
{
	// The first row uses two separate bitmap objects with one file name, so it is the name that
	// makes them the same map. The second shows that slot 2 cannot stand in for a missing slot 1,
	// and the third leaves out the bump map.
	struct
	{
		std::vector<std::pair<int, const char*>> Maps;
		const char* Log;
	} cases[] = {
	    {{{1, "sky.tga"}, {5, "same.tga"}, {6, "same.tga"}}, "bump map and displacement map should not be the same"},
	    {{{2, "night.tga"}, {5, "bump.tga"}, {6, "wave.tga"}}, "didn't found all required map"},
	    {{{1, "sky.tga"}, {6, "wave.tga"}}, "didn't found all required map"},
	};
	for (const auto& c : cases)
	{
		std::vector<std::pair<int, Texmap*>> maps;
		for (const auto& [slot, file] : c.Maps)
			maps.emplace_back(slot, bitmap(file));
		// water() takes an initializer list, which cannot be made from a vector at run time, so
		// the material starts empty and its slots are filled in the loop below.
		INode* lake = water(fan({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}), {});
		for (const auto& [slot, map] : maps)
		{
			param(*lake->GetMtl(), ("bEnableSlot_" + std::to_string(slot)).c_str(), TYPE_BOOL, 1);
			param(*lake->GetMtl(), ("tTexture_" + std::to_string(slot)).c_str(), map);
		}
		// Created anew for each case, just before the build, so one case's message cannot satisfy
		// the next.
		VXTEST::CTextLogCapture log;
		EXPECT_EQ(build<IShape>(*lake), nullptr) << c.Log;
		EXPECT_TRUE(log.contains(c.Log)) << c.Log;
	}
	// A slot holding a map that is no bitmap.
	Maps.push_back(std::make_unique<Texmap>(Class_ID(0x1234, 0)));
	// Both other required slots hold proper bitmaps, so the refusal can only come from slot 5. The
	// message also has to name the node.
	Texmap* other = Maps.back().get();
	other->AddParamBlock(0, "map");
	INode* lake =
	    water(fan({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}), {{1, bitmap("sky.tga")}, {5, other}, {6, bitmap("wave.tga")}});
	VXTEST::CTextLogCapture log;
	EXPECT_EQ(build<IShape>(*lake), nullptr);
	EXPECT_TRUE(log.contains("bump map is not a valid bitmap (when exporting water node : Lake)"));
}

TEST_F(EffectExportTest, WaveMakerReadsItsHelperWithDefaults)
{
	INode* parent = addNode("Parent", nullptr);
	// Both transforms are in world space while the shape's position is relative to the parent:
	// (12,3,0) less (10,0,0) gives the (2,3,0) expected at the end.
	parent->SetNodeTM(0, TransMatrix(Point3(10, 0, 0)));
	INode* maker = helper(WAVE_MAKER_CLASS_ID, "Waves", parent);
	maker->SetNodeTM(0, TransMatrix(Point3(12, 3, 0)));
	param(params(*maker), "period", TYPE_FLOAT, 2.5f);
	// The pool id is stored as a float here and read back as the unsigned 3.
	param(params(*maker), "poolID", TYPE_FLOAT, 3.f);
	param(params(*maker), "impulsionMode", TYPE_BOOL, 0);
	std::unique_ptr<CWaveMakerShape> shape = build<CWaveMakerShape>(*maker);
	ASSERT_NE(shape, nullptr);
	EXPECT_EQ(shape->getPeriod(), 2.5f);
	// Neither intensity nor radius is set on the helper, so 1 and 3 are the defaults.
	EXPECT_EQ(shape->getIntensity(), 1.f);
	EXPECT_EQ(shape->getRadius(), 3.f);
	EXPECT_EQ(shape->getPoolID(), 3u);
	EXPECT_FALSE(shape->getImpulsionMode());
	EXPECT_TRUE(near(shape->getDefaultPos()->getDefaultValue(), CVector(2, 3, 0)));
}

TEST_F(EffectExportTest, FlareReadsItsFlaresAndSettings)
{
	INode* parent = addNode("Parent", nullptr);
	parent->SetNodeTM(0, TransMatrix(Point3(0, 5, 0)));
	INode* node = helper(FLARE_CLASS_ID, "Sun", parent);
	node->SetNodeTM(0, TransMatrix(Point3(1, 5, 2)));
	Animatable& p = params(*node);
	// Colour parts are cut down and not rounded: 0.5 * 255 is 127.5 and is expected as 127.
	param(p, "ColorParam", Point3(1.f, 0.5f, 0.f));
	param(p, "spacing", TYPE_FLOAT, 2.f);
	param(p, "HasDazzle", TYPE_BOOL, 1);
	param(p, "DazzleColor", Point3(0.f, 1.f, 0.f));
	// The gaps are deliberate. Flare 1 takes size 3 from flare 0, and flares 3 to 9 take size 5
	// from flare 2. Flares 1 and 2 also inherit the used flag and the file name, so flare 2 has a
	// texture. The cleared flag on flare 3 is carried on in the same way, which leaves flare 9
	// without one.
	param(p, "size0", TYPE_FLOAT, 3.f);
	param(p, "flareUsed0", TYPE_BOOL, 1);
	param(p, "texFileName0", "C:\\fx\\flare0.tga");
	param(p, "size2", TYPE_FLOAT, 5.f);
	param(p, "flareUsed3", TYPE_BOOL, 0);
	param(p, "texFileName3", "flare3.tga");
	param(p, "occlusionTestMesh", "C:\\fx\\occluder.shape");
	for (bool absolute : {false, true})
	{
		std::unique_ptr<CFlareShape> flare = build<CFlareShape>(*node, absolute);
		ASSERT_NE(flare, nullptr);
		EXPECT_EQ(flare->getColor(), CRGBA(255, 127, 0, 255));
		EXPECT_EQ(flare->getFlareSpacing(), 2.f);
		EXPECT_TRUE(flare->hasDazzle());
		EXPECT_EQ(flare->getDazzleColor(), CRGBA(0, 255, 0, 255));
		auto* first = dynamic_cast<CTextureFile*>(flare->getTexture(0));
		ASSERT_NE(first, nullptr);
		EXPECT_EQ(first->getFileName(), absolute ? "C:\\fx\\flare0.tga" : "flare0.tga");
		// A missing value repeats the previous flare's.
		EXPECT_EQ(flare->getSize(1), 3.f);
		EXPECT_NE(flare->getTexture(2), nullptr);
		EXPECT_EQ(flare->getSize(9), 5.f);
		EXPECT_EQ(flare->getTexture(3), nullptr);
		EXPECT_EQ(flare->getTexture(9), nullptr);
		// The occluder's folder is dropped in both passes, so the absolute flag affects the
		// textures but not this name.
		EXPECT_EQ(flare->getOcclusionTestMeshName(), "occluder.shape");
		EXPECT_TRUE(flare->getLookAtMode());
		EXPECT_EQ(flare->getMaxViewDist(), 1000.f);
		// World (1,5,2) less the parent's (0,5,0).
		EXPECT_TRUE(near(flare->getDefaultPos()->getDefaultValue(), CVector(1, 0, 2)));
	}
	// Without a spacing: warned, the default kept.
	INode* bare = helper(FLARE_CLASS_ID, "Bare");
	VXTEST::CTextLogCapture log;
	std::unique_ptr<CFlareShape> flare = build<CFlareShape>(*bare);
	ASSERT_NE(flare, nullptr);
	EXPECT_TRUE(log.contains("FAILED CFlareShape Spacing"));
	EXPECT_EQ(flare->getFlareSpacing(), 1.f);
}

TEST_F(EffectExportTest, RemanenceCornersSettingsAndErrors)
{
	auto* spline = new ShapeObject;
	PolyCurve curve;
	curve.Points = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(1, 1, 1)};
	spline->Curves.push_back(curve);
	INode* trail = addNode("Trail", spline);
	struct
	{
		int Slices;
		float Period, Rollup;
		uint32 WantSlices;
		float WantPeriod, WantRollup;
	} cases[] = {{0, 0.f, -1.f, 2, 0.02f, 1.f}, {1, -3.f, 0.f, 2, 0.02f, 1.f}, {6, 0.5f, 2.f, 6, 0.5f, 2.f}};
	// Set once, outside the loop, since the node keeps it for the later builds. This property is
	// what makes a spline node export as a remanence.
	CExportVyx::setScriptAppData(*trail, VYX3D_APPDATA_USE_REMANENCE, 1);
	for (const auto& c : cases)
	{
		CExportVyx::setScriptAppData(*trail, VYX3D_APPDATA_REMANENCE_SLICE_NUMBER, c.Slices);
		CExportVyx::setScriptAppData(*trail, VYX3D_APPDATA_REMANENCE_SAMPLING_PERIOD, c.Period);
		CExportVyx::setScriptAppData(*trail, VYX3D_APPDATA_REMANENCE_ROLLUP_RATIO, c.Rollup);
		std::unique_ptr<CSegRemanenceShape> shape = build<CSegRemanenceShape>(*trail);
		ASSERT_NE(shape, nullptr);
		EXPECT_EQ(shape->getNumSlices(), c.WantSlices);
		EXPECT_FLOAT_EQ(shape->getSliceTime(), c.WantPeriod);
		EXPECT_FLOAT_EQ(shape->getRollupRatio(), c.WantRollup);
		// Three pieces: the start of the first, then the end of each.
		ASSERT_EQ(shape->getNumCorners(), 4u);
		EXPECT_TRUE(near(shape->getCorner(0), CVector(0, 0, 0)));
		EXPECT_TRUE(near(shape->getCorner(3), CVector(1, 1, 1)));
	}

	// A trail past what the engine holds is none.
	CExportVyx::setScriptAppData(*trail, VYX3D_APPDATA_REMANENCE_SLICE_NUMBER, 100000);
	EXPECT_EQ(build<IShape>(*trail), nullptr);

	// A flare helper with the remanence property is a remanence, and needs curves.
	INode* flare = helper(FLARE_CLASS_ID, "Flare");
	// The property wins over the class id, so the curve check is reached instead of the flare
	// code.
	CExportVyx::setScriptAppData(*flare, VYX3D_APPDATA_USE_REMANENCE, 1);
	EXPECT_EQ(build<IShape>(*flare), nullptr);
	EXPECT_NE(theListener().Text().find("Can't get curves from Flare"), std::string::npos);
	auto* two = new ShapeObject;
	two->Curves = {curve, curve};
	INode* twice = addNode("Twice", two);
	CExportVyx::setScriptAppData(*twice, VYX3D_APPDATA_USE_REMANENCE, 1);
	EXPECT_EQ(build<IShape>(*twice), nullptr);
	EXPECT_NE(theListener().Text().find("Remanence export : Twice should only contain one curve"), std::string::npos);
}

TEST_F(EffectExportTest, VegetableSettingsAndCommand)
{
	// The mesh has texture vertices but the node has no material yet, so the first refusal is
	// about the material and not the mesh.
	INode* grass = addNode("Grass", fan({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}}));
	CExportVyx e = exporter();
	CVegetableShape shape;
	// The default material maps nothing: no UV set 0. Coordinates the mesh has are dropped then,
	// and the message says why.
	TriObject* bare = fan({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}});
	bare->GetMesh().setMapSupport(1, FALSE);
	INode* plain = addNode("Plain", bare);
	// The second text ends in a line break on purpose: it matches only if the message stops there,
	// without the explanation about the material that the first one carries.
	const std::pair<INode*, std::string> refusals[] = {
	    {grass, "Can't build vegetable mesh: need UV1 coordinates: its material maps no texture on them, so its "
	            "coordinates are not kept"},
	    {plain, "Can't build vegetable mesh: need UV1 coordinates\n"}};
	for (const auto& [node, text] : refusals)
	{
		SCOPED_TRACE(node->GetName());
		// Without this, text left by the first node would still be there when the second is
		// checked.
		theListener().Clear();
		EXPECT_FALSE(e.buildVegetableShape(shape, *node, 0));
		EXPECT_NE(theListener().Text().find(text), std::string::npos) << theListener().Text();
	}

	Ip.SceneMaterials().push_back(std::make_unique<Mtl>(Class_ID(2, 0)));
	Mtl* leaf = Ip.SceneMaterials().back().get();
	leaf->SetName("leaf");
	leaf->SetSubTexmap(ID_DI, bitmap("leaf.tga"));
	leaf->AddParamBlock(0, "mtl");
	// The material needs both the diffuse map and its entry in the enable table, here the one at
	// index ID_DI out of 12.
	leaf->GetParamBlock(0)->AddParam(ParamID(1), "mapEnables", TYPE_BOOL_TAB, 12);
	leaf->GetParamBlock(0)->SetValue(ParamID(1), 0, 1, ID_DI);
	// From here on the node's coordinates are mapped by a texture, so the same mesh that was
	// refused above can be built.
	grass->SetMtl(leaf);
	// AlphaBlend is inverted: 0 means blending is on. OnLighted then decides the lighting, with 0
	// for precomputed and 1 for unlit. With blending off OffLighted decides, with 1 for dynamic
	// lighting and 2 for unlit. Rows one and two come out double sided although the setting is 0,
	// while the last row, without blending, follows it. Best side is asked for in rows two and
	// three and expected in neither.
	struct
	{
		int AlphaBlend, OnLighted, OffLighted, DoubleSided, BestSided;
		bool Lighted, Precomputed, Double, Best;
	} cases[] = {
	    {0, 0, 0, 0, 0, true, true, true, false},   // nothing set
	    {0, 1, 0, 0, 1, false, false, true, false}, // unlit under alpha blending: still double sided
	    {1, 0, 1, 1, 1, true, false, true, false},  // dynamic lighting: no best side
	    {1, 0, 2, 0, 0, false, false, false, false},
	};
	for (const auto& c : cases)
	{
		CExportVyx::setScriptAppData(*grass, VYX3D_APPDATA_VEGETABLE_ALPHA_BLEND, c.AlphaBlend);
		CExportVyx::setScriptAppData(*grass, VYX3D_APPDATA_VEGETABLE_ALPHA_BLEND_ON_LIGHTED, c.OnLighted);
		CExportVyx::setScriptAppData(*grass, VYX3D_APPDATA_VEGETABLE_ALPHA_BLEND_OFF_LIGHTED, c.OffLighted);
		CExportVyx::setScriptAppData(*grass, VYX3D_APPDATA_VEGETABLE_DOUBLE_SIDED, c.DoubleSided);
		CExportVyx::setScriptAppData(*grass, VYX3D_APPDATA_VEGETABLE_FORCE_BEST_SIDED_LIGHTING, c.BestSided);
		// A fresh shape for each row, so a setting left from the row before cannot hide one that
		// was not written.
		CVegetableShape v;
		ASSERT_TRUE(e.buildVegetableShape(v, *grass, 0));
		EXPECT_EQ(v.AlphaBlend, c.AlphaBlend == 0);
		EXPECT_EQ(v.Lighted, c.Lighted);
		EXPECT_EQ(v.PrecomputedLighting, c.Precomputed);
		EXPECT_EQ(v.DoubleSided, c.Double);
		EXPECT_EQ(v.BestSidedLighting, c.Best);
		EXPECT_EQ(v.getNumIndices(), 3u);
	}

	// The command writes the vegetable file; a destination that cannot be made is refused.
	theCVyxExport.init(false, false, &Ip, false);
	const fs::path dest = VXTEST::workDir() / "grass.veget";
	ASSERT_TRUE(theCVyxExport.exportVegetable(dest.string().c_str(), *grass, 0));
	CIFile in;
	ASSERT_TRUE(in.open(dest.string()));
	CVegetableShape back;
	// Reading the file back shows that it holds a loadable shape with the three vertices of the
	// fan, not merely that a file was made.
	back.serial(in);
	EXPECT_EQ(back.getVertexBuffer().getNumVertices(), 3u);
	{
		// Each refusal names its cause: the folder missing, a light that is no mesh, a node with no
		// object.
		VXTEST::CTextLogCapture log;
		const std::string missing = (VXTEST::workDir() / "no" / "g.veget").string();
		EXPECT_FALSE(theCVyxExport.exportVegetable(missing.c_str(), *grass, 0));
		EXPECT_TRUE(log.contains("Cannot write '" + missing + "': No such file or directory"));
		INode* lamp = addNode("Lamp", new GenLight(Class_ID(0x77, 0), OMNI_LIGHT));
		EXPECT_FALSE(theCVyxExport.exportVegetable(dest.string().c_str(), *lamp, 0));
		EXPECT_TRUE(log.contains("$Lamp gives no vegetable: it is no mesh"));
		INode* empty = addNode("Empty", nullptr);
		EXPECT_FALSE(theCVyxExport.exportVegetable(dest.string().c_str(), *empty, 0));
		EXPECT_TRUE(log.contains("$Empty has no object to export"));
		// Geometry that is not finite makes no vegetable, and no file.
		INode* weed = addNode("Weed", fan({{0, 0, 0}, {std::nanf(""), 0, 0}, {1, 0, 1}}));
		weed->SetMtl(leaf);
		const fs::path weedFile = VXTEST::workDir() / "weed.veget";
		EXPECT_FALSE(theCVyxExport.exportVegetable(weedFile.string().c_str(), *weed, 0));
		EXPECT_TRUE(log.contains("$Weed is not exported: its vertex 2 is not finite"));
		// The check has to come before the file is created, or a failed export would leave one
		// behind.
		EXPECT_FALSE(fs::exists(weedFile));
	}

	// Two materials: refused; the log keeps the exporter's words, the message says what they mean.
	Ip.SceneMaterials().push_back(std::make_unique<Mtl>(Class_ID(2, 0)));
	Mtl* bark = Ip.SceneMaterials().back().get();
	bark->SetName("bark");
	bark->SetSubTexmap(ID_DI, bitmap("bark.tga"));
	bark->AddParamBlock(0, "mtl");
	bark->GetParamBlock(0)->AddParam(ParamID(1), "mapEnables", TYPE_BOOL_TAB, 12);
	bark->GetParamBlock(0)->SetValue(ParamID(1), 0, 1, ID_DI);
	Ip.SceneMaterials().push_back(std::make_unique<Mtl>(MULTI_CLASS_ID));
	Mtl* both = Ip.SceneMaterials().back().get();
	both->SetNumSubMtls(2);
	both->SetSubMtl(0, leaf);
	both->SetSubMtl(1, bark);
	TriObject* bushMesh = fan({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}});
	// Face 0 keeps material id 0 and face 1 gets 1, so both sub-materials are really in use on the
	// mesh.
	bushMesh->GetMesh().faces[1].setMatID(1);
	INode* bush = addNode("Bush", bushMesh);
	bush->SetMtl(both);
	// The listener still holds the earlier refusals, and the last check below needs text to be
	// absent, so it starts out empty.
	theListener().Clear();
	VXTEST::CTextLogCapture log;
	CVegetableShape refused;
	EXPECT_FALSE(e.buildVegetableShape(refused, *bush, 0));
	// The two outputs word the same refusal differently: the log says "less than one" and the
	// listener "at most one". The final check makes sure that the log's wording does not reach the
	// listener.
	EXPECT_TRUE(log.contains("The object must have less than one material!"));
	EXPECT_NE(theListener().Text().find("The object must have at most one material"), std::string::npos);
	EXPECT_EQ(theListener().Text().find("less than one"), std::string::npos);
}
