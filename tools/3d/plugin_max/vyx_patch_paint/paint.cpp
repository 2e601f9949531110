// The paint window's frame (keys, camera, rendering, overlay) and the interface resources of a
// pass: built-in icons, cursors and the tile set palettes.
#include "paint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "paint_keys.h"
#include "vyx/3d/camera.h"
#include "vyx/3d/dru.h"
#include "vyx/3d/event_mouse_listener.h"
#include "vyx/3d/landscape.h"
#include "vyx/3d/landscape_model.h"
#include "vyx/3d/scene.h"
#include "vyx/3d/texture_file.h"
#include "vyx/3d/texture_mem.h"
#include "vyx/3d/vyx_u.h"
#include "vyx/3d/zone.h"
#include "vyx/misc/matrix.h"
#include "win/message_box.h"

using namespace VXMISC;
using namespace VX3D;

namespace
{

// Created by createPaintInterface and deleted by releasePaintInterface; null outside that span. It
// owns the icons, the cursors and the undo object that paintState().undo points to. The drawing
// code and mainproc test it for null, so a frame without it merely lacks icons and keeps the
// cursor as it is.
CPaintInterface* PaintInterface = nullptr;

// Immediate drawing over the full window.
class CDruOverlay : public IPaintOverlay
{
public:
	void drawBitmap(float x, float y, float width, float height, ITexture& texture, IDriver& driver,
	                bool blend) override
	{
		CDRU::drawBitmap(x, y, width, height, texture, driver, CViewport(), blend);
	}
	void drawQuad(float x0, float y0, float x1, float y1, CRGBA c0, CRGBA c1, CRGBA c2, CRGBA c3,
	              IDriver& driver) override
	{
		CDRU::drawQuad(x0, y0, x1, y1, c0, c1, c2, c3, driver, CViewport());
	}
};
CDruOverlay DruOverlay;
// Not owned, and never null: setPaintOverlay turns null into DruOverlay, so the drawing functions
// use it without a test.
IPaintOverlay* Overlay = &DruOverlay;

// The camera clock in seconds; negative before the first camera frame.
double CameraClock = -1.0;

// --- Built-in icons --------------------------------------------------------------------------

// An RGBA picture drawn top-down, written as a bottom-up TGA.
struct CCanvas
{
	int W, H;
	// Row by row from the top, so (x, y) is at y * W + x; every pixel starts fully transparent.
	std::vector<CRGBA> Pixels;
	CCanvas(int w, int h) : W(w), H(h), Pixels(size_t(w * h), CRGBA(0, 0, 0, 0)) {}
	// Pixels outside the canvas are dropped here, so the shapes below need no clipping of their
	// own.
	void set(int x, int y, CRGBA c)
	{
		if (x >= 0 && y >= 0 && x < W && y < H)
			Pixels[size_t(y * W + x)] = c;
	}
	// x1 and y1 are excluded: rect(28, 30, 36, 60) fills 8 by 30 pixels.
	void rect(int x0, int y0, int x1, int y1, CRGBA c)
	{
		for (int y = y0; y < y1; ++y)
			for (int x = x0; x < x1; ++x)
				set(x, y, c);
	}
	// The ring between two radii (a disc when inner is 0), within the angles [a0, a1] (radians).
	void ring(float cx, float cy, float inner, float outer, CRGBA c, float a0 = -4.f, float a1 = 4.f)
	{
		// The default angles -4 and 4 lie beyond what atan2 returns (-pi to pi), so they keep the
		// full circle. As y grows downwards, negative angles are the upper half.
		for (int y = 0; y < H; ++y)
			for (int x = 0; x < W; ++x)
			{
				// Distances are taken from pixel centres, hence the half; a centre of 32 on a 64
				// pixel canvas is then symmetrical.
				const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
				const float d = std::sqrt(dx * dx + dy * dy);
				const float a = std::atan2(dy, dx);
				if (d >= inner && d <= outer && a >= a0 && a <= a1)
					set(x, y, c);
			}
	}
	void triangle(float ax, float ay, float bx, float by, float qx, float qy, CRGBA c)
	{
		// The sign tells on which side of the edge the point lies; zero is on the edge.
		auto side = [](float x0, float y0, float x1, float y1, float x, float y)
		{ return (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0); };
		for (int y = 0; y < H; ++y)
			for (int x = 0; x < W; ++x)
			{
				const float px = float(x) + 0.5f, py = float(y) + 0.5f;
				const float s0 = side(ax, ay, bx, by, px, py), s1 = side(bx, by, qx, qy, px, py),
				            s2 = side(qx, qy, ax, ay, px, py);
				// Either sign is accepted as long as all three agree, so the corners may be given
				// in either winding order.
				if ((s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0))
					set(x, y, c);
			}
	}
	// Text of the 3 x 5 font, each dot scale pixels, centred on (cx, cy).
	void text(const char* s, int scale, int cx, int cy, CRGBA c)
	{
		const int n = int(std::strlen(s));
		// Each character takes four columns, three dots and a gap, and the last gap is dropped.
		// "256" at scale 5 is (3 * 4 - 1) * 5 = 55 wide and 25 high; centred on 32 it starts at x
		// 5, y 20.
		const int width = (n * 4 - 1) * scale, height = 5 * scale;
		const int x0 = cx - width / 2, y0 = cy - height / 2;
		for (int i = 0; i < n; ++i)
		{
			const char* glyph = glyphOf(s[i]);
			for (int row = 0; row < 5; ++row)
				for (int col = 0; col < 3; ++col)
					if (glyph[row * 3 + col] == '#')
						rect(x0 + (i * 4 + col) * scale, y0 + row * scale, x0 + (i * 4 + col + 1) * scale,
						     y0 + (row + 1) * scale, c);
		}
	}
	static const char* glyphOf(char ch)
	{
		// Fifteen characters per glyph, five rows of three from the top; text() indexes them as
		// row * 3 + col, so a shorter string would be read past its end.
		static const char* const digits[10] = {
		    "####.##.##.####", ".#.##..#..#.###", "###..#####..###", "###..####..####", "#.##.####..#..#",
		    "####..###..####", "####..####.####", "###..#..#..#..#", "####.#####.####", "####.####..####"};
		if (ch >= '0' && ch <= '9')
			return digits[ch - '0'];
		switch (ch)
		{
			case 'a':
				return "....##.#.##.###";
			case 'l':
				return "#..#..#..#..##.";
			case 'N':
				return "#.####.###.##.#";
			case 'R':
				return "##.#.###.#.##.#";
			case 'G':
				return "####..#.##.####";
			default:
				// A character without a glyph leaves a blank of normal width.
				return "...............";
		}
	}
	std::vector<uint8> tga() const
	{
		std::vector<uint8> out(18 + size_t(W * H) * 4, 0);
		// Type 2 is uncompressed true colour. Width and height follow as little-endian 16-bit
		// values, then 32 bits per pixel.
		out[2] = 2;
		out[12] = uint8(W & 0xFF), out[13] = uint8(W >> 8);
		out[14] = uint8(H & 0xFF), out[15] = uint8(H >> 8);
		out[16] = 32;
		// Eight alpha bits, with the origin bits left clear: the first row stored is the bottom
		// one. The loop below therefore runs from the last canvas row up to the first.
		out[17] = 8;
		size_t o = 18;
		for (int y = H - 1; y >= 0; --y)
			for (int x = 0; x < W; ++x)
			{
				const CRGBA& c = Pixels[size_t(y * W + x)];
				// TGA stores blue first.
				out[o++] = c.B, out[o++] = c.G, out[o++] = c.R, out[o++] = c.A;
			}
		return out;
	}
};

// A tile's picture or displacement map: a grey one shows as luminance, as the landscape draws it.
CSmartPtr<ITexture> fileTexture(const std::string& name)
{
	// No name gives no texture; the drawing code treats a null texture as nothing to draw or as a
	// grey cell.
	if (name.empty())
		return nullptr;
	auto* texture = new CTextureFile(name);
	texture->setGreyAsAlpha(false);
	return texture;
}

CRGBA withAlpha(uint32 colour, uint8 alpha)
{
	// The colour is in COLORREF byte order, red lowest; the opaque alpha from toCRGBA is then
	// replaced.
	CRGBA c = toCRGBA(colour);
	c.A = alpha;
	return c;
}

// The overlay is a grid of 8 columns by 6 rows counted from the bottom left: column 7, row 5 is
// the top right cell, at (0.875, 0.833).
void cell(float& x, float& y, int c, int r)
{
	x = float(c) / 8.f;
	y = float(r) / 6.f;
}

// The icon number is not range-checked here; callers clamp or test the state values they build it
// from.
void drawIcon(int icon, int c, int r, IDriver& driver, bool blend = true)
{
	if (!PaintInterface || !PaintInterface->Icons[icon])
		return;
	float x, y;
	cell(x, y, c, r);
	Overlay->drawBitmap(x, y, 1.f / 8.f, 1.f / 6.f, *PaintInterface->Icons[icon], driver, blend);
}

void drawTexture(ITexture* texture, int c, int r, IDriver& driver, bool blend)
{
	if (!texture)
		return;
	float x, y;
	cell(x, y, c, r);
	Overlay->drawBitmap(x, y, 1.f / 8.f, 1.f / 6.f, *texture, driver, blend);
}

void fillRect(float x0, float y0, float x1, float y1, CRGBA c, IDriver& driver)
{
	Overlay->drawQuad(x0, y0, x1, y1, c, c, c, c, driver);
}

// Null for -1 or any set outside the palette. The pointer goes into the state's vector, so it must
// not be kept across createPaintInterface or releasePaintInterface.
const TileSetPalette* paletteOf(int tileSet)
{
	const std::vector<TileSetPalette>& palette = paintState().palette;
	return tileSet >= 0 && tileSet < int(palette.size()) ? &palette[size_t(tileSet)] : nullptr;
}

} // namespace

void setPaintOverlay(IPaintOverlay* overlay)
{
	Overlay = overlay ? overlay : &DruOverlay;
}

CRGBA toCRGBA(COLORREF c)
{
	// A COLORREF holds red in its low byte: 0x000080FF gives red 255, green 128, blue 0. Alpha is
	// set opaque, as a COLORREF carries none.
	return CRGBA(uint8(c & 0xFF), uint8((c >> 8) & 0xFF), uint8((c >> 16) & 0xFF), 255);
}

COLORREF toCOLORREF(CRGBA c)
{
	// Alpha is lost, so a trip through COLORREF and back comes out opaque.
	return COLORREF(c.R) | (COLORREF(c.G) << 8) | (COLORREF(c.B) << 16);
}

CVector toCVector(const Point3& p)
{
	return CVector(p.x, p.y, p.z);
}

std::vector<uint8> paintIconImage(int icon)
{
	const CRGBA white(255, 255, 255, 255);
	// The tile state icons are half size. The test relies on them being numbered after all the
	// others.
	const bool small = icon >= IconStateN;
	CCanvas c(small ? 32 : 64, small ? 32 : 64);
	if (icon >= IconBrush0 && icon <= IconBrush2)
		c.ring(32, 32, 0, icon == IconBrush0 ? 10.f : icon == IconBrush1 ? 19.f : 29.f, white);
	else if (icon == Icon256)
		c.text("256", 5, 32, 32, white);
	else if (icon == Icon128)
	{
		// One label per quadrant: bit 0 of q picks the column and bit 1 the row, giving centres
		// from (16, 16) to (48, 48).
		for (int q = 0; q < 4; ++q)
			c.text("128", 2, 16 + (q & 1) * 32, 16 + (q >> 1) * 32, white);
	}
	else if (icon >= IconGroup0 && icon < IconGroupAll)
	{
		// Groups are labelled from 0. Two digits need the smaller scale: at 6 they are 42 pixels
		// wide, at 8 they would be 56 of the 64.
		const int n = icon - IconGroup0;
		const std::string s = std::to_string(n);
		c.text(s.c_str(), n < 10 ? 8 : 6, 32, 32, white);
	}
	else if (icon == IconGroupAll)
		c.text("all", 5, 32, 32, white);
	else if (icon == IconLighting)
	{
		c.rect(28, 30, 36, 60, CRGBA(140, 90, 40, 255));
		c.ring(32, 20, 0, 12, CRGBA(255, 170, 0, 255));
		c.ring(32, 22, 0, 6, CRGBA(255, 240, 120, 255));
	}
	else if (icon == IconLock)
	{
		// The upper half of a ring makes the shackle and two short bars its legs; the body comes
		// last and covers their lower ends.
		c.ring(32, 30, 9, 14, CRGBA(200, 200, 200, 255), -3.15f, 0.f);
		c.rect(18, 30, 23, 34, CRGBA(200, 200, 200, 255));
		c.rect(41, 30, 46, 34, CRGBA(200, 200, 200, 255));
		c.rect(14, 32, 50, 58, CRGBA(230, 190, 40, 255));
	}
	else if (icon == IconOriented)
	{
		// The arc stops short of a full turn, leaving a gap at the left, just above the middle,
		// where the triangle forms the arrow head.
		c.ring(32, 32, 16, 22, white, -2.6f, 3.14159f);
		c.triangle(4, 20, 22, 14, 16, 32, white);
	}
	else if (icon == IconStateN)
		c.text("N", 5, 16, 16, white);
	else if (icon == IconStateR)
		c.text("R", 5, 16, 16, white);
	else if (icon == IconStateG)
		c.text("G", 5, 16, 16, white);
	return c.tga();
}

// Only adds to the group lists and fills empty textures, so it must run on a fresh palette;
// createPaintInterface assigns new ones first.
void TileSetPalette::build(const CTileBank& bank, int s)
{
	const CTileSet* set = bank.getTileSet(s);
	const std::string& path = bank.getAbsPath();
	auto diffuse = [&](int tile) -> std::string
	{
		// A tile number outside the bank gives an empty name, which fileTexture turns into no
		// texture.
		if (tile < 0 || tile >= bank.getTileCount())
			return std::string();
		const std::string& name = bank.getTile(tile)->getFileName(CTile::diffuse);
		return path + name;
	};
	if (set->getNumTile128() > 0)
		icon = fileTexture(diffuse(set->getTile128(0)));
	auto groups = [&](int count, bool big, std::vector<int>* lists)
	{
		for (int j = 0; j < count; ++j)
		{
			const int tile = big ? set->getTile256(j) : set->getTile128(j);
			if (tile < 0 || tile >= bank.getTileCount())
				continue;
			const uint32 flags = bank.getTile(tile)->getFlags();
			const std::string name = diffuse(tile);
			// Bits 4 to 15 of the flags are the twelve groups, and a tile may be in several: flags
			// 0x30 put it in groups 0 and 1.
			for (int g = 0; g < 12; ++g)
				if ((flags & (1u << (4 + g))) && !name.empty())
				{
					// The first tile found gives the group its picture. The 128 tiles are gathered
					// first, so a 256 tile supplies it only for a group without any of them.
					if (!groupTexture[g])
						groupTexture[g] = fileTexture(name);
					// The lists hold positions within the tile set, not tile numbers of the bank.
					lists[g].push_back(j);
				}
		}
	};
	groups(set->getNumTile128(), false, group128);
	groups(set->getNumTile256(), true, group256);
	// One message per tile set, however many of its displacement tiles are missing.
	bool warned = false;
	for (int k = 0; k < 16; ++k)
	{
		const uint d = set->getDisplacementTile(CTileSet::TDisplacement(k));
		if (d < bank.getDisplacementMapCount())
		{
			const std::string& name = bank.getDisplacementMapName(d);
			// The placeholder name leaves the slot null, and drawInterface then shows a grey cell.
			if (!name.empty() && name != "EmptyDisplacementMap")
				displaceTexture[k] = fileTexture(path + name);
		}
		else if (!warned)
		{
			warned = true;
			VXWIN::messageBox(nullptr,
			                  "Tile bank not loaded, or bad tile bank. Missing a displacement tile. Use the tile bank "
			                  "utility to load the correct tilebank.",
			                  "Vyx Patch Paint", MB_OK | MB_ICONEXCLAMATION);
		}
	}
}

void createPaintInterface(const CTileBank& bank)
{
	delete PaintInterface;
	PaintInterface = new CPaintInterface;
	for (int i = 0; i < PaintIconCount; ++i)
	{
		const std::vector<uint8> image = paintIconImage(i);
		// The image vector ends with this pass of the loop, so the texture gets a heap copy that
		// outlives it.
		auto* data = new uint8[image.size()];
		std::memcpy(data, image.data(), image.size());
		PaintInterface->Icons[i] = new CTextureMem(data, uint32(image.size()), true);
	}
	std::vector<TileSetPalette>& palette = paintState().palette;
	palette.assign(size_t(std::max(bank.getTileSetCount(), 0)), TileSetPalette());
	for (int s = 0; s < bank.getTileSetCount(); ++s)
		palette[size_t(s)].build(bank, s);
	const HINSTANCE module = paintModule();
	PaintInterface->CursorGetState = LoadCursor(module, MAKEINTRESOURCE(IDC_PAINT_GETSTATE));
	PaintInterface->CursorPick = LoadCursor(module, MAKEINTRESOURCE(IDC_PAINT_PICK));
	PaintInterface->CursorFill = LoadCursor(module, MAKEINTRESOURCE(IDC_PAINT_FILL));
	PaintInterface->CursorZouille = LoadCursor(module, MAKEINTRESOURCE(IDC_PAINT_ZOUILLE));
	// Has to follow the creation above: after a second call the old pointer would lead into the
	// deleted interface.
	paintState().undo = &PaintInterface->undo;
	loadPaintSettings();
}

void releasePaintInterface()
{
	// Tested before the delete, and cleared only when it points into this interface, so an undo
	// object set by other code stays in place.
	if (PaintInterface && paintState().undo == &PaintInterface->undo)
		paintState().undo = nullptr;
	delete PaintInterface;
	PaintInterface = nullptr;
	paintState().palette.clear();
	savePaintSettings();
}

CPaintInterface* paintInterface()
{
	return PaintInterface;
}

void resetPaintCameraClock()
{
	// A negative clock makes the next camera frame measure no elapsed time, so the pause before it
	// causes no jump.
	CameraClock = -1.0;
}

void drawColorSwatch(float x0, float y0, float x1, float y1, CRGBA colour, float opacity, float hardness,
                     IDriver& driver)
{
	// A dark backing, so that the alpha of the left half shows.
	fillRect(x0, y0, x1, y1, CRGBA(64, 64, 64, 255), driver);
	CRGBA full = colour, centre = colour, edge = colour, corner = colour;
	full.A = 255;
	centre.A = uint8(opacity * 255.f);
	edge.A = uint8(hardness * 255.f * opacity);
	// The falloff is linear, from opacity at the centre to opacity * hardness at the edge, and is
	// carried on to the corner at 1.414 times that distance. Opacity 1 and hardness 0.5 give alpha
	// 127 at the edge and 74 at the corner. Only the corner can go below zero, hence its clamp.
	corner.A = uint8(std::clamp(((hardness - 1.f) * 1.414213f + 1.f) * opacity, 0.f, 1.f) * 255.f);
	const float mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
	// Both left quads have their centre colour at the swatch's middle, so together they show half
	// a brush.
	Overlay->drawQuad(x0, y0, mx, my, corner, edge, centre, edge, driver);
	Overlay->drawQuad(mx, y0, x1, my, full, full, full, full, driver);
	Overlay->drawQuad(mx, my, x1, y1, full, full, full, full, driver);
	Overlay->drawQuad(x0, my, mx, y1, edge, centre, edge, corner, driver);
}

void drawInterface(int paintMode, int paintSubMode, IDriver& driver, const CPaintColor& paintColor)
{
	const CPaintState& s = paintState();
	const CTileBank& bank = paintBank();
	const CRGBA grey(128, 128, 128, 255);
	if (paintMode == 1)
	{
		if (paintSubMode == 0)
		{
			for (int i = 0; i < TileSetSelection.size(); ++i)
			{
				const int ts = TileSetSelection.getTileSet(i);
				if (ts < 0 || ts >= bank.getTileSetCount() || bank.getTileSet(ts)->getNumTile128() <= 0)
					continue;
				vxassertmsg(bank.getTileSet(ts)->getTile128(0) != -1, ("nTile!=-1"));
				const TileSetPalette* p = paletteOf(ts);
				// Cell 0 stays empty: selection i goes to cell i + 1, so the eighth one starts row
				// 1. A skipped tile set leaves its cell empty rather than moving the later ones.
				if (p && p->icon)
					drawTexture(p->icon, (i + 1) % 8, (i + 1) / 8, driver, false);
			}
		}
		else if (paintSubMode == 2 && s.DisplaceTileSet != -1)
		{
			const TileSetPalette* p = paletteOf(s.DisplaceTileSet);
			for (int k = 0; k < 16; ++k)
			{
				if (p && p->displaceTexture[k])
					drawTexture(p->displaceTexture[k], k % 8, k / 8, driver, false);
				else
				{
					float x, y;
					cell(x, y, k % 8, k / 8);
					fillRect(x, y, x + 1.f / 8.f, y + 1.f / 6.f, grey, driver);
				}
			}
		}
		// The palette replaces the status icons, which are drawn in the other modes.
		return;
	}

	if (s.AutomaticLightingOn)
		drawIcon(IconLighting, 7, 5, driver);
	if (s.BordersLocked)
		drawIcon(IconLock, 7, 4, driver);
	const TileSetPalette* current = paletteOf(s.CurrentTileSet);
	if (paintSubMode == 0 && s.CurrentTileSet != -1)
	{
		if (s.CurrentTileSet < bank.getTileSetCount() && bank.getTileSet(s.CurrentTileSet)->getOriented())
			drawIcon(IconOriented, 7, 0, driver);
		if (current)
		{
			if (s.TileGroup != 0)
			{
				// TileGroup is 0 for all groups, else 1 to 12, while the arrays count from 0.
				const int g = std::clamp(s.TileGroup, 1, 12) - 1;
				// The picture is shared by both tile sizes, so the list of the size in use decides
				// whether the group has anything to show.
				const std::vector<int>& list = s.Tile256 == 1 ? current->group256[g] : current->group128[g];
				if (!list.empty())
					drawTexture(current->groupTexture[g], 0, 5, driver, true);
			}
			else
				drawTexture(current->icon, 0, 5, driver, true);
		}
	}
	if (paintSubMode == 2 && s.DisplaceTileSet != -1)
	{
		const TileSetPalette* p = paletteOf(s.DisplaceTileSet);
		ITexture* t = p ? p->displaceTexture[std::clamp(s.CurrentDisplace, 0, 15)] : nullptr;
		if (t)
			drawTexture(t, 0, 5, driver, true);
		else
			fillRect(0, 5.f / 6.f, 0.125f, 1.f, grey, driver);
	}
	if (paintSubMode == 1)
	{
		// The second colour goes first, as the first colour's swatch overlaps it.
		drawColorSwatch(0.025f, 5.f / 6.f, 0.125f, 0.96667f, toCRGBA(s.Color2), s.Opa2, s.Hard2, driver);
		drawColorSwatch(0.f, 0.86667f, 0.1f, 1.f, toCRGBA(s.Color1), s.Opa1, s.Hard1, driver);
	}
	if (paintSubMode == 0 || paintSubMode == 2)
		drawIcon(IconBrush0 + std::clamp(PaintPatchMod::brushSize, 0, 2), 0, 3, driver);
	else if (PaintInterface && PaintInterface->Icons[IconBrush2])
	{
		// Brush size 0 maps to a tenth of a cell and 10 to a whole one; 5 gives 0.55. The disc
		// stays centred on (0.0625, 0.75) while it grows.
		const float l = std::clamp(float(s.ColorBrushSize) * 0.9f / 10.f + 0.1f, 0.f, 1.f);
		const float w = l / 8.f, h = l / 6.f;
		Overlay->drawBitmap(0.0625f - w / 2, 0.75f - h / 2, w, h, *PaintInterface->Icons[IconBrush2], driver, true);
	}
	if (paintSubMode == 0)
		drawIcon(s.Tile256 == 1 ? Icon256 : Icon128, 0, 4, driver);
	if (paintSubMode == 0 && s.CurrentTileSet != -1)
		drawIcon(s.TileGroup == 0 ? IconGroupAll : IconGroup0 + std::clamp(s.TileGroup, 1, 12) - 1, 0, 2, driver);
	if (paintSubMode == 1 && paintColor.getBrushMode())
		drawTexture(paintColor.brushTexture(), 0, 3, driver, false);
	if (s.TileStateShown && s.TileState >= 0 && s.TileState <= 2)
		drawIcon(IconStateN + s.TileState, 0, 1, driver);
}

void refreshArrows(CLandscape& landscape, int zoneCount)
{
	if (paintState().ShowArrows)
	{
		for (int i = 0; i < landscape.TileBank.getTileCount(); ++i)
		{
			// Naming a bitmap also takes the tile out of the free ones.
			landscape.TileBank.getTile(i)->setFileName(CTile::additive, "arrow.tga");
			landscape.releaseTiles(uint32(i), 1);
		}
	}
	else
	{
		// The arrows overwrote the additive names in the landscape's own bank, so the whole bank
		// is copied back before its tiles are released.
		landscape.TileBank = paintBank();
		for (int i = 0; i < landscape.TileBank.getTileCount(); ++i)
			landscape.releaseTiles(uint32(i), 1);
	}
	for (int z = 0; z < zoneCount; ++z)
		if (CZone* zone = landscape.getZone(z))
			for (int p = 0; p < zone->getNumPatchs(); ++p)
				zone->changePatchTextureAndColor(p, nullptr, nullptr);
}

void refreshAutomaticLighting(CLandscape& landscape, int zoneCount)
{
	// Set before the patches are refreshed below, so that they are redone under the new setting.
	landscape.setAutomaticLighting(paintState().AutomaticLightingOn);
	// A zone that could not be built is not there: nothing to refresh.
	for (int z = 0; z < zoneCount; ++z)
		if (CZone* zone = landscape.getZone(z))
			for (int p = 0; p < zone->getNumPatchs(); ++p)
			{
				zone->changePatchTextureAndColor(p, nullptr, nullptr);
				zone->refreshTesselationGeometry(p);
			}
}

void mainproc(CScene& scene, CEventListenerAsync& keys, CEvent3dMouseListener& cameraController,
              CLandscapeModel& landscapeModel, IDriver& driver, EPM_PaintThreadData& pData, CPaintColor& paintColor)
{
	CPaintState& s = paintState();
	// Keys come first: the dialogs, the refreshes and the cursor below all work from the state and
	// requests they leave.
	const CPaintKeyRequests requests = applyPaintKeys(keys, &paintColor);
	CLandscape& landscape = landscapeModel.Landscape;
	// Without meshes there are no zones to visit, and the refreshes only change the landscape
	// itself.
	const int zoneCount = pData.meshes ? int(pData.meshes->size()) : 0;
	runPaintKeyDialogs(requests, HWND(driver.getDisplay()), &paintColor);
	if (requests.ArrowsToggled)
		refreshArrows(landscape, zoneCount);
	if (requests.LightingToggled)
		refreshAutomaticLighting(landscape, zoneCount);

	if (PaintInterface)
	{
		HCURSOR cursor = nullptr;
		if (s.PaintMode == 4)
			cursor = PaintInterface->CursorGetState;
		else if (s.PaintMode == 2)
			cursor = PaintInterface->CursorPick;
		else if (s.PaintMode == 3)
			cursor = PaintInterface->CursorFill;
		else if (s.ZouilleHeld)
			cursor = PaintInterface->CursorZouille;
		SetCursor(cursor ? cursor : LoadCursor(nullptr, IDC_ARROW));
	}

	CVYXU::clearBuffers(withAlpha(s.Background, 255));
	// In mode 1 the scene is neither moved nor rendered: the palette is drawn on the cleared
	// background.
	if (s.PaintMode != 1)
	{
		const double now = double(timeGetTime()) * 0.001;
		if (CameraClock < 0)
			CameraClock = now;
		const float dt = float(now - CameraClock);
		// 80 degrees per second, so a frame of 0.1 s turns by 8 degrees. Scaling by elapsed time
		// keeps speeds independent of the frame rate.
		const float turn = float(M_PI) * 80.f / 180.f;
		float yaw = 0;
		// Windows virtual key codes: 0x25 left, 0x26 up, 0x27 right, 0x28 down.
		if (keys.isKeyHeld(0x25))
			yaw += turn * dt;
		if (keys.isKeyHeld(0x27))
			yaw -= turn * dt;
		CMatrix spin;
		spin.identity();
		spin.rotateZ(yaw);
		// The step is turned by this frame's yaw, so moving while turning follows the new
		// direction.
		const CVector v = spin.mulVector(CVector(0, 8.33f * dt, 0));
		CVector t(0, 0, 0);
		if (keys.isKeyHeld(0x26))
			t += v;
		if (keys.isKeyHeld(0x28))
			t -= v;
		CMatrix m;
		m.identity();
		m.rotate(CVector(0, 0, yaw), CMatrix::ZXY);
		float z = 0;
		const CPaintConfig& config = paintConfig();
		if (keys.isKeyHeld(uint(config.KeyBindings[KeyZoomIn])))
			z -= config.ZoomSpeed * dt;
		if (keys.isKeyHeld(uint(config.KeyBindings[KeyZoomOut])))
			z += config.ZoomSpeed * dt;
		// Zooming in makes z negative, which moves the camera forward along its turned J axis.
		t += -m.getJ() * z;
		m.setPos(t);
		CMatrix camera;
		// The step is multiplied on the right, so it applies in the camera's own axes, not the
		// world's.
		camera.setMulMatrix(cameraController.getViewMatrix(), m);
		if (CCamera* cam = scene.getCam())
			cam->setMatrix(camera);
		// Handed back to the mouse controller because the next frame starts from its view matrix;
		// otherwise the key movement would be lost.
		cameraController.setMatrix(camera);

		landscapeModel.enableAdditive(true);
		scene.render(true);
		if (landscape.isRefineEnabled())
		{
			// A request served once: the flag is turned off and all zones are refined a single
			// time from the new camera position.
			landscape.setRefineEnabled(false);
			landscape.refineAllZones(camera.getPos());
		}
		CameraClock = now;
	}
	// Drawn after the scene, in every mode, so that it lies on top; the swap then shows both
	// together.
	drawInterface(s.PaintMode, s.PaintSubMode, driver, paintColor);
	CVYXU::swapBuffers();
}
