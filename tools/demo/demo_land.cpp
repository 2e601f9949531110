#include "demo_land.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>

#include "fpo.h"
#include "host/animatable.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/object.h"
#include "host/patch.h"
#include "paint_mod.h"
#include "patch_changer.h"
#include "ui/model.h"
#include "ui/windows.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/tile_bank.h"
#include "vyx/3d/zone.h"
#include "vyx/3d/tile_far_bank.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/file.h"
#include "vyx_patch_mesh.h"
#include "vyx_patch_paint.h"

using namespace VXMISC;

namespace VXDEMO
{

namespace
{

// A square tile (128 or 256 pixels a side): a base colour with a noise of its own seed, seamless
// on its borders.
bool writeTile(const std::string& path, CRGBA base, int seed, uint32 size = 128)
{
	CBitmap tile;
	tile.resize(size, size, CBitmap::RGBA);
	auto& pixels = tile.getPixels();
	const double k = 2 * 3.14159265358979 / size;
	for (uint32 y = 0; y < size; ++y)
		for (uint32 x = 0; x < size; ++x)
		{
			const double n = std::sin(k * x * (2 + seed % 3)) * std::cos(k * y * (3 + seed % 2)) +
			                 0.5 * std::sin(k * (x + y) * (5 + seed));
			const auto shade = [&](uint8 c) { return uint8(std::clamp(int(c) + int(n * 22), 0, 255)); };
			uint8* p = &pixels[(y * size + x) * 4];
			p[0] = shade(base.R), p[1] = shade(base.G), p[2] = shade(base.B), p[3] = 255;
		}
	COFile f;
	if (!f.open(path, false, false, true) || !tile.writeTGA(f, 24))
		return false;
	f.close();
	return true;
}

// The alpha of a transition's tile, 128 × 128: opaque where its set covers the tile, its four
// sides as the transition's kinds of side have them (each kind's four quarters, top and bottom
// from the left, left and right from the top), blended inwards from the nearest sides.
bool writeTransitionAlpha(const std::string& path, int transition)
{
	const uint32 size = 128;
	const auto covered = [&](VX3D::CTileBorder::TBorder side, float at)
	{
		static const char* const quarters[] = {"1111", "0111", "1110", "0001", "1000", "0000"};
		const int kind = VX3D::CTileSet::getEdgeType(VX3D::CTileSet::TTransition(transition), side);
		return kind >= 0 && kind < 6 && quarters[kind][std::clamp(int(at * 4.f), 0, 3)] == '1' ? 1.f : 0.f;
	};
	CBitmap mask;
	mask.resize(size, size, CBitmap::RGBA);
	auto& pixels = mask.getPixels();
	for (uint32 y = 0; y < size; ++y)
		for (uint32 x = 0; x < size; ++x)
		{
			const float u = (float(x) + 0.5f) / size, v = (float(y) + 0.5f) / size;
			const float d[4] = {v, 1.f - v, u, 1.f - u};
			const float c[4] = {covered(VX3D::CTileBorder::top, u), covered(VX3D::CTileBorder::bottom, u),
			                    covered(VX3D::CTileBorder::left, v), covered(VX3D::CTileBorder::right, v)};
			float sum = 0.f, weight = 0.f;
			for (int k = 0; k < 4; ++k)
			{
				const float w = 1.f / ((d[k] + 0.02f) * (d[k] + 0.02f));
				sum += w * c[k], weight += w;
			}
			const float r = std::clamp((sum / weight - 0.3f) / 0.4f, 0.f, 1.f);
			const uint8 a = uint8(255.f * r * r * (3.f - 2.f * r) + 0.5f);
			uint8* p = &pixels[(y * size + x) * 4];
			p[0] = p[1] = p[2] = p[3] = a;
		}
	COFile f;
	if (!f.open(path, false, false, true) || !mask.writeTGA(f, 32))
		return false;
	f.close();
	return true;
}

// Sine and cosine of degrees, as the host's script language has them.
float sinDegrees(float d)
{
	return std::sin(d * float(M_PI / 180.0));
}
float cosDegrees(float d)
{
	return std::cos(d * float(M_PI / 180.0));
}

// Hills over the grid (x, y from 0 to extent), flattening towards the middle to the ground the
// demo's character stands on, a little under z = 0; tests/data/host/landscape_road.ms computes
// them the same way.
float height(float x, float y, float extent)
{
	const float u = x / extent, v = y / extent;
	const float hills = 14.f * sinDegrees(u * 177.6f) * sinDegrees(v * 131.8f + 22.9f) +
	                    6.f * cosDegrees(u * 401.1f + v * 286.5f);
	const float dx = x - extent / 2, dy = y - extent / 2;
	// Flat over the middle patches (the nine vertices of a 4 × 4 grid's middle), hills from the edges.
	const float d = std::sqrt(dx * dx + dy * dy) / extent;
	const float r = std::clamp((d - 0.36f) / 0.26f, 0.f, 1.f), s = r * r * (3.f - 2.f * r);
	return hills * s - 0.05f * (1.f - s);
}


// The paint modifier's process-wide state, set for one painting and put back after it.
class CPaintSession
{
public:
	CPaintSession()
	    : _State(paintState()), _Bank(paintBank()), _Symmetrisations(paintSymmetrisations()),
	      _BrushSize(PaintPatchMod::brushSize)
	{
		paintState() = CPaintState();
		paintState().PaintSubMode = 0;
		PaintPatchMod::brushSize = 0;
	}
	~CPaintSession()
	{
		paintState() = _State;
		paintBank() = _Bank;
		paintSymmetrisations() = _Symmetrisations;
		PaintPatchMod::brushSize = _BrushSize;
	}
	CPaintSession(const CPaintSession&) = delete;
	CPaintSession& operator=(const CPaintSession&) = delete;

private:
	CPaintState _State;
	VX3D::CTileBank _Bank;
	std::vector<VX3D::CZoneSymmetrisation> _Symmetrisations;
	int _BrushSize;
};

// The tiles through the paint modifier's tile painter, as its paint window paints them: the tile
// graph of the patch object on its node, then clicks (a stroke's start, the smallest brush) of a
// tile set: grass everywhere in 256 blocks, then rock on each tile where the ground is high, each
// rock tile turning the grass around it into transitions.
bool paintLandscape(FPO& land, INode* node, const CDemoBank& bank, float extent, std::string& error)
{
	if (bank.GrassSet < 0 || bank.RockSet < 0)
	{
		error = "the tile bank has no grass or rock set";
		return false;
	}
	// The bank as the paint mode takes it: from the registry's tile bank path.
	CPaintSession session;
	if (!loadPaintBank() || paintBank().getTileSetCount() <= std::max(bank.GrassSet, bank.RockSet))
	{
		error = "the paint modifier reads no tile bank of grass and rock from the registry's path \"" +
		        GetBankPathFromRegistry() + "\"";
		return false;
	}
	EPM_PaintMeshList meshes(1);
	meshes[0].PMesh = &land.patch;
	meshes[0].FMesh = land.PatchData;
	meshes[0].Node = node;
	EPM_PaintMouseProc painter;
	if (!painter.buildTileGraph(meshes, 0))
	{
		painter.restoreEdgeSelections(meshes);
		error = "the paint modifier cannot build the landscape's tile graph";
		return false;
	}
	// The paint window's landscape of the object's zone, which the painter reads the tiles from (the
	// zone is neither turned nor mirrored: no symmetry to build from the registered bank).
	paintSymmetrisations().assign(meshes.size(), VX3D::CZoneSymmetrisation());
	VX3D::CLandscape landscape;
	landscape.init();
	landscape.TileBank = paintBank();
	VX3D::CZone zone;
	if (!land.PatchData->exportZone(node, &land.patch, zone, paintSymmetrisations()[0], 0, 100.f, 1.f, false) ||
	    !landscape.addZone(zone))
	{
		painter.restoreEdgeSelections(meshes);
		error = "the paint modifier cannot build the landscape's zone";
		return false;
	}
	const auto click = [&](int tile, int set, bool is256)
	{
		CVyxPatchChanger changer(&landscape);
		TTileSet touched;
		painter.PaintTileAt(tile, 0, true, paintBank(), set, meshes, &landscape, 0, touched, changer, is256);
		changer.applyChanges(false);
	};
	// Grass in 256 blocks (one click a block of 2 × 2 tiles), rock in 128 tiles.
	std::vector<int> blocks, high;
	for (const EPM_PaintTile& t : painter.tileArray[0])
		if (t.Mesh >= 0)
		{
			if (!(t.u & 1) && !(t.v & 1))
				blocks.push_back(t.tile);
			if (height(t.center.x + extent / 2, t.center.y + extent / 2, extent) > 6.f)
				high.push_back(t.tile);
		}
	for (int t : blocks)
		click(t, bank.GrassSet, true);
	for (int t : high)
		click(t, bank.RockSet, false);
	painter.restoreEdgeSelections(meshes);
	return true;
}

} // namespace

PatchMesh hillGrid(int quads, float size)
{
	const float extent = size * float(quads);
	return QuadPatchGrid(quads, quads, size, size, [&](float x, float y) { return height(x, y, extent); });
}

bool writeTileBank(const std::string& folder, const std::string& bankName, CDemoBank& demo, std::string& error)
{
	VX3D::CTileBank& bank = demo.Bank;
	bank.clear();
	demo.Grass.clear();
	demo.Rock.clear();
	demo.Grass256.clear();
	demo.Rock256.clear();
	bank.addLand("demo");
	struct CSet
	{
		const char* Name;
		CRGBA Colour;
		std::vector<int>* Tiles;
		std::vector<int>* Tiles256;
	};
	const CSet sets[] = {{"grass", CRGBA(70, 130, 45, 255), &demo.Grass, &demo.Grass256},
	                     {"rock", CRGBA(125, 115, 105, 255), &demo.Rock, &demo.Rock256}};
	for (const CSet& s : sets)
	{
		const int set = bank.addTileSet(s.Name);
		(s.Tiles == &demo.Grass ? demo.GrassSet : demo.RockSet) = set;
		bank.getLand(0)->addTileSet(s.Name);
		for (int i = 0; i < 4; ++i)
		{
			const std::string file = std::string(s.Name) + "_" + std::to_string(i) + ".tga";
			if (!writeTile(folder + "/" + file, s.Colour, i))
			{
				error = "cannot write " + folder + "/" + file;
				return false;
			}
			int at = 0;
			bank.getTileSet(set)->addTile128(at, bank);
			bank.getTileSet(set)->setTile128(at, file, VX3D::CTile::diffuse, bank);
			s.Tiles->push_back(bank.getTileSet(set)->getTile128(at));
		}
		{
			const std::string file = std::string(s.Name) + "_256.tga";
			if (!writeTile(folder + "/" + file, s.Colour, 4, 256))
			{
				error = "cannot write " + folder + "/" + file;
				return false;
			}
			int at = 0;
			bank.getTileSet(set)->addTile256(at, bank);
			bank.getTileSet(set)->setTile256(at, file, VX3D::CTile::diffuse, bank);
			s.Tiles256->push_back(bank.getTileSet(set)->getTile256(at));
		}
		// The transitions the painter lays over the other set's tiles along a border: the set's
		// first tile through each transition's alpha.
		const std::string first = std::string(s.Name) + "_0.tga";
		for (int t = 0; t < VX3D::CTileSet::count; ++t)
		{
			VX3D::CTile* tile = bank.getTile(bank.getTileSet(set)->getTransition(t)->getTile());
			tile->setFileName(VX3D::CTile::diffuse, first);
			tile->setFileName(VX3D::CTile::alpha, "transition_" + std::to_string(t) + ".tga");
		}
	}
	for (int t = 0; t < VX3D::CTileSet::count; ++t)
	{
		const std::string file = folder + "/transition_" + std::to_string(t) + ".tga";
		if (!writeTransitionAlpha(file, t))
		{
			error = "cannot write " + file;
			return false;
		}
	}
	bank.computeXRef();
	bank.setAbsPath(folder + "/");
	COFile out;
	if (!out.open(folder + "/" + bankName, false, false, true))
	{
		error = "cannot write " + folder + "/" + bankName;
		return false;
	}
	bank.serial(out);
	out.close();
	return true;
}

bool writeFarBank(const std::string& folder, const std::string& bankName, const std::string& farBankName,
                  std::string& error)
{
	VX3D::CTileBank bank;
	try
	{
		CIFile in;
		if (!in.open(folder + "/" + bankName))
		{
			error = "cannot read " + folder + "/" + bankName;
			return false;
		}
		bank.serial(in);
	}
	catch (const Exception& e)
	{
		error = folder + "/" + bankName + ": " + e.what();
		return false;
	}
	// The landscape takes 8 x 8, 4 x 4, 2 x 2 far pixels for a tile of a 256 list (a block of
	// 2 x 2 tiles), 4 x 4, 2 x 2, 1 for any other, and drops a far tile of other sizes.
	std::vector<bool> is256(size_t(std::max(bank.getTileCount(), 0)), false);
	for (sint ts = 0; ts < bank.getTileSetCount(); ++ts)
	{
		const VX3D::CTileSet* set = bank.getTileSet(ts);
		for (sint k = 0; k < set->getNumTile256(); ++k)
		{
			const sint32 id = set->getTile256(k);
			if (id >= 0 && size_t(id) < is256.size())
				is256[size_t(id)] = true;
		}
	}
	VX3D::CTileFarBank far;
	far.setTileCount(bank.getTileCount());
	for (sint i = 0; i < bank.getTileCount(); ++i)
	{
		const VX3D::CTile* tile = bank.getTile(i);
		if (tile->isFree() || tile->getFileName(VX3D::CTile::diffuse).empty())
			continue;
		const std::string file = folder + "/" + CFile::getFilename(tile->getFileName(VX3D::CTile::diffuse));
		CBitmap bitmap;
		CIFile in;
		if (!in.open(file) || !bitmap.load(in) || !bitmap.convertToType(CBitmap::RGBA) || bitmap.getWidth() == 0)
		{
			error = "cannot read the tile " + file;
			return false;
		}
		const uint32 w = bitmap.getWidth(), h = bitmap.getHeight();
		const uint8* pixels = &bitmap.getPixels()[0];
		for (uint32 order = 0; order < 3; ++order)
		{
			const uint32 side = (is256[size_t(i)] ? 8u : 4u) >> order;
			std::vector<CRGBA> reduced(side * side);
			for (uint32 cy = 0; cy < side; ++cy)
				for (uint32 cx = 0; cx < side; ++cx)
				{
					uint64_t sum[4] = {0, 0, 0, 0}, count = 0;
					for (uint32 y = cy * h / side; y < (cy + 1) * h / side; ++y)
						for (uint32 x = cx * w / side; x < (cx + 1) * w / side; ++x, ++count)
							for (int c = 0; c < 4; ++c)
								sum[c] += pixels[(y * w + x) * 4 + uint32(c)];
					count = std::max<uint64_t>(count, 1);
					reduced[cy * side + cx] = CRGBA(uint8(sum[0] / count), uint8(sum[1] / count), uint8(sum[2] / count),
					                                uint8(sum[3] / count));
				}
			far.getTile(sint32(i))->setPixels(VX3D::CTileFar::diffuse, VX3D::CTileFar::TOrder(order), reduced.data(),
			                                  uint32(reduced.size()));
		}
	}
	COFile out;
	if (!out.open(folder + "/" + farBankName, false, false, true))
	{
		error = "cannot write " + folder + "/" + farBankName;
		return false;
	}
	far.serial(out);
	out.close();
	return true;
}

std::string chooseTileBank(Interface* ip, ClassDesc* tilesetTool, const std::string& bankPath, std::string& error)
{
	if (!tilesetTool || tilesetTool->SuperClassID() != UTILITY_CLASS_ID)
	{
		error = "the tileset tool has no utility class";
		return std::string();
	}
	// The panel's bank button and its first tile count.
	constexpr int BankButton = 1001, DiffuseCount = 1004;
	auto* tool = static_cast<UtilityObj*>(tilesetTool->Create(FALSE));
	IUtil iu;
	tool->BeginEditParams(ip, &iu);
	HWND panel = ip->RollupPages().empty() ? nullptr : ip->RollupPages().back().Window;
	std::string shown;
	if (panel && GetDlgItem(panel, BankButton))
	{
		VXUI::scriptFileDialog(bankPath);
		SendMessageA(panel, WM_COMMAND, WPARAM(MAKELONG(BankButton, 0)), LPARAM(GetDlgItem(panel, BankButton)));
		char text[256] = {};
		GetDlgItemTextA(panel, BankButton, text, sizeof(text));
		shown = text;
		GetDlgItemTextA(panel, DiffuseCount, text, sizeof(text));
		shown += std::string(", ") + text;
	}
	tool->EndEditParams(ip, &iu);
	if (!panel)
		error = "the tileset tool opens no panel";
	else if (GetBankPathFromRegistry() != bankPath)
		error = "the tileset tool's panel did not take the bank " + bankPath + " (it shows \"" + shown + "\")";
	return error.empty() ? shown : std::string();
}

std::string buildLandscape(Interface* ip, ClassDesc* converterModifier, const CDemoBank& bank, int quads, float size,
                           std::string& error)
{
	if (!converterModifier)
	{
		error = "the patch converter has no modifier class";
		return std::string();
	}
	auto* source = new PatchObject;
	source->patch = hillGrid(quads, size);
	IDerivedObject* stack = CreateDerivedObject(source);
	stack->AddModifier(static_cast<Modifier*>(converterModifier->Create(FALSE)));
	INode* node = ip->CreateObjectNode(stack);
	node->SetName("Land");
	Object* result = node->EvalWorldState(0).obj;
	if (!result || result->ClassID() != FENWAPATCHOBJ_CLASS_ID)
	{
		error = "the converter's modifier made no landscape patch object";
		return std::string();
	}
	RemapDir remap;
	auto* land = static_cast<FPO*>(result->Clone(remap));
	for (int p = 0; p < land->PatchData->getUIPatchSize(); ++p)
		land->PatchData->getUIPatch(p).Init(2, 2);
	if (!paintLandscape(*land, node, bank, float(quads) * size, error))
	{
		land->DeleteThis();
		return std::string();
	}
	node->SetObjectRef(land);
	return node->GetName();
}

bool moveOntoFirstCell(Interface* ip, const std::string& landNode, float extent, std::string& error)
{
	INode* land = ip->GetINodeByName(landNode.c_str());
	Object* object = land ? land->EvalWorldState(0).obj : nullptr;
	if (!object || object->ClassID() != FENWAPATCHOBJ_CLASS_ID)
	{
		error = "no landscape patch object on a node \"" + landNode + "\"";
		return false;
	}
	Matrix3 tm = land->GetNodeTM(0);
	tm.SetTrans(tm.GetTrans() + Point3(extent / 2, extent / 2, 0.f));
	land->SetNodeTM(0, tm);
	return true;
}

bool moveNode(Interface* ip, const std::string& name, const Point3& offset, std::string& error)
{
	INode* node = ip->GetINodeByName(name.c_str());
	if (!node)
	{
		error = "no node \"" + name + "\" to move";
		return false;
	}
	if (!node->GetTMController())
	{
		INode* parent = node->GetParentNode();
		const Matrix3 local = parent ? node->GetNodeTM(0) * Inverse(parent->GetNodeTM(0)) : node->GetNodeTM(0);
		AffineParts parts;
		decomp_affine(local, &parts);
		const auto keyed = [](Class_ID kind, const IKey& key)
		{
			auto* c = new Control(kind);
			c->SetKey(key);
			return c;
		};
		ILinPoint3Key pk;
		pk.val = parts.t;
		ILinRotKey rk;
		rk.val = parts.q;
		ILinScaleKey sk;
		sk.val = ScaleValue(parts.k * parts.f, parts.u);
		auto* prs = new Control(PRS_CONTROL_CLASS_ID);
		prs->SetPositionController(keyed(LININTERP_POSITION_CLASS_ID, pk));
		prs->SetRotationController(keyed(LININTERP_ROTATION_CLASS_ID, rk));
		prs->SetScaleController(keyed(LININTERP_SCALE_CLASS_ID, sk));
		node->SetTMController(prs);
	}
	Control* position = node->GetTMController()->GetPositionController();
	std::vector<Control::CKey> keys;
	if (position && position->IsKeyed())
		keys = position->Keys();
	if (keys.empty())
	{
		error = "the node \"" + name + "\" has no position keys to move";
		return false;
	}
	for (Control::CKey& k : keys)
		k.P = k.P + offset;
	if (!position->SetKeys(std::move(keys)))
	{
		error = "the node \"" + name + "\" does not take its moved position keys";
		return false;
	}
	return true;
}

bool standOnPoint(Interface* ip, const std::string& name, const Point3& point, std::string& error)
{
	INode* node = ip->GetINodeByName(name.c_str());
	if (!node)
	{
		error = "no node \"" + name + "\" to move";
		return false;
	}
	float lowest = 0;
	bool found = false;
	const auto lower = [&](INode* n, const auto& self) -> void {
		if (auto* tri = dynamic_cast<TriObject*>(n->EvalWorldState(0).obj))
		{
			const Matrix3 tm = n->GetObjectTM(0);
			for (int v = 0; v < tri->mesh.getNumVerts(); ++v)
			{
				const float z = (tri->mesh.verts[v] * tm).z;
				lowest = found ? std::min(lowest, z) : z;
				found = true;
			}
		}
		for (int i = 0; i < n->NumberOfChildren(); ++i)
			self(n->GetChildNode(i), self);
	};
	lower(node, lower);
	if (!found)
	{
		error = "no mesh under the node \"" + name + "\" to stand";
		return false;
	}
	const Point3 origin = node->GetNodeTM(0).GetTrans();
	return moveNode(ip, name, Point3(point.x - origin.x, point.y - origin.y, point.z - lowest), error);
}

std::string installStelvane(const std::string& folder, const std::string& library, unsigned cellSize,
                            std::string& error)
{
	const std::string dir = folder + "/stelvane", installed = dir + "/stelvane_utility.so";
	for (const char* sub : {"stelvane", "zones", "zoneBitmaps", "zoneKests"})
		if (!CFile::createDirectoryTree(folder + "/" + sub) && !CFile::isDirectory(folder + "/" + sub))
		{
			error = "cannot make " + folder + "/" + sub;
			return std::string();
		}
	if (!CFile::fileExists(library) || !CFile::copyFile(installed, library))
	{
		error = "cannot install " + library + " in " + dir;
		return std::string();
	}
	std::string cfg = "cell_size = " + std::to_string(cellSize) +
	                  ";\nsnap = 0.1;\nzone_snapeshot_res = 128;\nprimitive_class_filename = \"\";\n";
	COFile out;
	if (!out.open(dir + "/stelvane.cfg", false, false, true))
	{
		error = "cannot write " + dir + "/stelvane.cfg";
		return std::string();
	}
	out.serialBuffer(reinterpret_cast<uint8*>(cfg.data()), uint32(cfg.size()));
	out.close();
	return installed;
}

} // namespace VXDEMO
