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
#include "ui/model.h"
#include "ui/windows.h"
#include "vyx/3d/tile_bank.h"
#include "vyx/3d/zone.h"
#include "vyx/3d/tile_far_bank.h"
#include "vyx/misc/bitmap.h"
#include "vyx/misc/file.h"
#include "vyx_patch_mesh.h"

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
// demo's character stands on, a little under z = 0; data/landscape/landscape_road.ms computes
// them the same way.
float height(float x, float y, float extent)
{
	const float u = x / extent, v = y / extent;
	const float hills =
	    14.f * sinDegrees(u * 177.6f) * sinDegrees(v * 131.8f + 22.9f) + 6.f * cosDegrees(u * 401.1f + v * 286.5f);
	const float dx = x - extent / 2, dy = y - extent / 2;
	// Flat over the middle patches (the nine vertices of a 4 × 4 grid's middle), hills from the edges.
	const float d = std::sqrt(dx * dx + dy * dy) / extent;
	const float r = std::clamp((d - 0.36f) / 0.26f, 0.f, 1.f), s = r * r * (3.f - 2.f * r);
	return hills * s - 0.05f * (1.f - s);
}

// The tiles painted as a user's hand paints them, through the paint modifier open in the modify
// panel on the node: its paint mode on, grass chosen in the paint window's palette (Space held)
// and each patch filled with it (F5 held, a click over the patch's middle), then rock chosen and
// stroked over the hill tops in 256 blocks, the borders between them propagated as transitions.
// data/landscape/landscape_road.ms paints the same strokes. The grid is centred on the origin.
bool paintLandscape(Interface* ip, INode* node, Modifier* painter, const CDemoBank& bank, int quads, float size,
                    std::string& error)
{
	if (bank.GrassSet < 0 || bank.RockSet < 0)
	{
		error = "the tile bank has no grass or rock set";
		return false;
	}
	// The bank as the paint mode takes it: from the registry's tile bank path.
	const std::string bankPath = GetBankPathFromRegistry();
	VX3D::CTileBank registered;
	try
	{
		CIFile in;
		if (!bankPath.empty() && in.open(bankPath))
			registered.serial(in);
	}
	catch (const Exception&)
	{
	}
	if (registered.getTileSetCount() <= std::max(bank.GrassSet, bank.RockSet))
	{
		error = "the paint modifier reads no tile bank of grass and rock from the registry's path \"" + bankPath + "\"";
		return false;
	}
	ip->ClearNodeSelection();
	ip->SelectNode(node, 0);
	ip->OpenModifier(painter);
	HWND paint = ip->PanelControl("Paint");
	if (!paint || !VXUI::click(paint))
	{
		ip->CloseModifier();
		error = "the paint modifier's panel has no Paint button to press";
		return false;
	}
	// The viewport as the host opens it: its first stroke frames what it paints.
	ViewExp* view = ip->GetActiveViewport();
	view->SetView(640, 480, Matrix3(1), false, 1.f);
	constexpr WPARAM Space = 0x20, Fill0 = 0x74;
	// A cell of the palette (8 x 6 cells, the bank's tile sets from the second at the bottom left).
	const auto choose = [&](int set)
	{ ip->ViewportStroke({Point3((float(set) + 1.5f) / 8.f, 1.f - 0.5f / 6.f, 0.f)}, false, {Space}, true); };
	const float extent = float(quads) * size, half = extent / 2;
	choose(bank.GrassSet);
	// Clicked from above the hills, straight down on the middle of a tile by the patch's middle.
	for (int y = 0; y < quads; ++y)
		for (int x = 0; x < quads; ++x)
			ip->ViewportStroke({Point3(size * (float(x) + 0.5f) + size / 32 - half,
			                           size * (float(y) + 0.5f) + size / 32 - half, 20.f)},
			                   false, {Fill0});
	choose(bank.RockSet);
	// The hill tops of the north-west and the south-east, in 160ths of the grid.
	const auto at = [&](float x, float y) { return Point3(x * extent / 160.f - half, y * extent / 160.f - half, 0.f); };
	ip->ViewportStroke({at(16.25f, 146.25f), at(46.25f, 146.25f)});
	ip->ViewportStroke({at(113.75f, 13.75f), at(146.25f, 13.75f)});
	ip->CloseModifier();
	return true;
}

} // namespace

PatchMesh hillGrid(int quads, float size)
{
	const float extent = size * float(quads);
	return QuadPatchGrid(quads, quads, size, size, [&](float x, float y) { return height(x, y, extent); });
}

bool writeTileBank(const std::string& folder, const std::string& bankName, CDemoBank& demo, std::string& error,
                   const std::string& tileFolder)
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
	bank.setAbsPath((tileFolder.empty() ? folder : tileFolder) + "/");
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

std::string buildLandscape(Interface* ip, ClassDesc* converterModifier, ClassDesc* paintModifier, const CDemoBank& bank,
                           int quads, float size, std::string& error)
{
	if (!converterModifier)
	{
		error = "the patch converter has no modifier class";
		return std::string();
	}
	if (!paintModifier || paintModifier->SuperClassID() != OSM_CLASS_ID)
	{
		error = "the paint modifier has no modifier class";
		return std::string();
	}
	auto* source = new PatchObject;
	source->patch = hillGrid(quads, size);
	IDerivedObject* stack = CreateDerivedObject(source);
	stack->AddModifier(static_cast<Modifier*>(converterModifier->Create(FALSE)));
	auto* painter = static_cast<Modifier*>(paintModifier->Create(FALSE));
	stack->AddModifier(painter);
	INode* node = ip->CreateObjectNode(stack);
	node->SetName("Land");
	Object* result = node->EvalWorldState(0).obj;
	if (!result || result->ClassID() != FENWAPATCHOBJ_CLASS_ID)
	{
		error = "the converter's modifier made no landscape patch object";
		return std::string();
	}
	if (!paintLandscape(ip, node, painter, bank, quads, size, error))
		return std::string();
	// The stack collapsed into its painted landscape patch object.
	result = node->EvalWorldState(0).obj;
	RemapDir remap;
	node->SetObjectRef(static_cast<Object*>(result->Clone(remap)));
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
	const auto lower = [&](INode* n, const auto& self) -> void
	{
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
