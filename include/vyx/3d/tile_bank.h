// The tile bank: every tile texture the landscape can paint (lands, tile sets with their 128, 256
// and transition tiles and borders, the tiles' bitmap names, the displacement maps) and its .bank
// file form.
#ifndef VX3D_TILE_BANK_H
#define VX3D_TILE_BANK_H

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "vyx/3d/tile_vegetable_desc.h"
#include "vyx/misc/rgba.h"
#include "vyx/misc/types_vx.h"

namespace VXMISC
{
class IStream;
}

namespace VX3D
{

using VXMISC::sint;
using VXMISC::sint32;
using VXMISC::uint;
using VXMISC::uint32;
using VXMISC::uint8;

class CTileBank;
class CVegetableManager;

// The tile is free: no tile set uses its slot.
#define VX3D_CTILE_FREE_FLAG 0x80000000
#define VX3D_CTILE_ROT_MASK 0xf

// One side of a tile bitmap, side by side: the pixels the neighbours of a tile must repeat.
class CTileBorder
{
public:
	enum TBorder
	{
		top = 0,
		bottom,
		left,
		right,
		borderCount
	};

	static constexpr sint32 MaxPictureSide = 4096;

	CTileBorder() = default;

	// width x height pixels, row by row from the top.
	void set(sint width, sint height, const std::vector<VXMISC::CBGRA>& array);
	// An opaque black picture with the four sides drawn in (top, bottom, left, right); an unset
	// border, one whose sides are not its picture's, or one over MaxPictureSide, gives 0 x 0.
	void get(sint& width, sint& height, std::vector<VXMISC::CBGRA>& array) const;
	bool isSet() const { return _Set; }
	// Unset, four empty sides; the size stays.
	void reset();
	sint32 getWidth() const { return _Width; }
	sint32 getHeight() const { return _Height; }
	const std::vector<VXMISC::CBGRA>& getSide(TBorder side) const { return _Borders[side]; }

	// Compares side1 of border1 with side2 of border2; at the first difference, false with the
	// pixel and the component (0 red, 1 green, 2 blue, 3 alpha). Sides of different lengths give
	// false and leave pixel and component alone.
	static bool compare(const CTileBorder& border1, const CTileBorder& border2, TBorder side1, TBorder side2,
	                    sint& pixel, sint& composante);
	// Whether every pixel of the side has alpha 255; else the first that has not. composante is 3.
	static bool allAlphaSet(const CTileBorder& border, TBorder side, sint& pixel, sint& composante);

	// Each side followed by itself again; the recorded size stays.
	void doubleSize();
	// A quarter turn: left = top reversed, top = right, right = bottom reversed, bottom = left.
	void rotate();

	void serial(VXMISC::IStream& f);
	bool operator==(const CTileBorder& o) const;

private:
	bool _Set = false;
	sint32 _Width = 0;
	sint32 _Height = 0;
	std::vector<VXMISC::CBGRA> _Borders[borderCount];
};

// One displacement map: 32 x 32 signed heights, row by row.
class CTileNoiseMap
{
public:
	static constexpr uint Size = 32;
	VXMISC::sint8 Pixels[Size * Size];
};

// An entry of the bank's displacement-map list: the image it comes from and, once used, the map.
class CTileNoise
{
public:
	CTileNoise() = default;
	CTileNoise(const CTileNoise& other);
	CTileNoise& operator=(const CTileNoise& other);

	// "EmptyDisplacementMap" with a map of zeros.
	void setEmpty();
	// No map, no name: a free entry.
	void reset();
	void serial(VXMISC::IStream& f);

	const std::string& getFileName() const { return _FileName; }
	CTileNoiseMap* getMap() const { return _TileNoiseMap.get(); }

private:
	friend class CTileBank;
	std::unique_ptr<CTileNoiseMap> _TileNoiseMap;
	std::string _FileName;
};

// One tile slot of the bank: its three bitmap names and flags.
class CTile
{
public:
	enum TBitmap
	{
		diffuse = 0,
		additive,
		alpha,
		bitmapCount
	};

	const std::string& getFileName(TBitmap bitmapType) const { return _BitmapName[bitmapType]; }
	// Also marks the tile as used.
	void setFileName(TBitmap bitmapType, const std::string& name);
	uint8 getRotAlpha() const { return uint8(_Flags & VX3D_CTILE_ROT_MASK); }
	void setRotAlpha(uint8 rot);
	bool isFree() const { return (_Flags & VX3D_CTILE_FREE_FLAG) != 0; }
	// Marks a used tile free (flags become the free flag alone).
	void free();
	uint32 getFlags() const { return _Flags; }
	void serial(VXMISC::IStream& f);

private:
	friend class CTileBank;
	friend class CTileSet;
	uint32 _Flags = 0;
	std::string _BitmapName[bitmapCount];
};

// A kind of terrain: the names of the tile sets that belong to it.
class CTileLand
{
public:
	void setName(const std::string& name) { _Name = name; }
	const std::string& getName() const { return _Name; }
	void addTileSet(const std::string& name) { _TileSet.insert(name); }
	void removeTileSet(const std::string& name) { _TileSet.erase(name); }
	bool isTileSet(const std::string& name) const { return _TileSet.count(name) != 0; }
	const std::set<std::string>& getTileSets() const { return _TileSet; }
	void serial(VXMISC::IStream& f);

private:
	std::string _Name;
	std::set<std::string> _TileSet;
};

// The tile of one transition of a tile set (-1: none).
class CTileSetTransition
{
public:
	sint32 getTile() const { return _Tile; }
	void serial(VXMISC::IStream& f);

private:
	friend class CTileSet;
	friend class CTileBank;
	sint32 _Tile = -1;
};

// One terrain texture family: interchangeable 128 and 256 tiles, 48 transitions towards other
// sets, the reference borders that new bitmaps are checked against, displacement slots and the
// vegetation descriptor.
class CTileSet
{
public:
	enum TError
	{
		ok = 0,
		topInterfaceProblem,
		bottomInterfaceProblem,
		leftInterfaceProblem,
		rightInterfaceProblem,
		addFirstA128128,
		topBottomNotTheSame,
		rightLeftNotTheSame,
		sizeInvalide,
		errorCount
	};
	enum TTransition
	{
		first = 0,
		last = 47,
		count = 48,
		notfound = -1
	};
	enum TDisplacement
	{
		FirstDisplace = 0,
		LastDisplace = 15,
		CountDisplace = 16
	};
	enum TBorder
	{
		_1111 = 0,
		_0111,
		_1110,
		_0001,
		_1000,
		_0000,
		dontcare = -1
	};
	enum TFlagBorder
	{
		_1 = 0,
		_0
	};

	// Messages of the check result codes.
	static const char* getErrorMessage(TError error);

	CTileSet();

	void setName(const std::string& name) { _Name = name; }
	const std::string& getName() const { return _Name; }
	void addChild(const std::string& name) { _ChildName.insert(name); }
	void removeChild(const std::string& name) { _ChildName.erase(name); }
	bool isChild(const std::string& name) const { return _ChildName.count(name) != 0; }
	const std::set<std::string>& getChildNames() const { return _ChildName; }

	// 128 and 256 tiles.
	void addTile128(int& indexInTileSet, CTileBank& bank);
	void addTile256(int& indexInTileSet, CTileBank& bank);
	void setTile128(int indexInTileSet, const std::string& name, CTile::TBitmap type, CTileBank& bank);
	void setTile256(int indexInTileSet, const std::string& name, CTile::TBitmap type, CTileBank& bank);
	TError checkTile128(CTile::TBitmap type, const CTileBorder& border, int& pixel, int& composante);
	TError checkTile256(CTile::TBitmap type, const CTileBorder& border, int& pixel, int& composante);
	void removeTile128(int indexInTileSet, CTileBank& bank);
	void removeTile256(int indexInTileSet, CTileBank& bank);
	void clearTile128(int indexInTileSet, CTile::TBitmap type, CTileBank& bank);
	void clearTile256(int indexInTileSet, CTile::TBitmap type, CTileBank& bank);
	sint getNumTile128() const { return sint(_Tile128.size()); }
	sint getNumTile256() const { return sint(_Tile256.size()); }
	sint32 getTile128(int index) const;
	sint32 getTile256(int index) const;
	// The layer's 128 reference border, and its 256 one (the same doubled).
	void setBorder(CTile::TBitmap type, const CTileBorder& border);
	const CTileBorder& getBorder128(CTile::TBitmap type) const { return _Border128[type]; }
	const CTileBorder& getBorder256(CTile::TBitmap type) const { return _Border256[type]; }

	// Transitions.
	void setTileTransition(TTransition transition, const std::string& name, CTile::TBitmap type, CTileBank& bank,
	                       const CTileBorder& border);
	void setTileTransitionAlpha(TTransition transition, const std::string& name, CTileBank& bank,
	                            const CTileBorder& border, uint8 rotAlpha);
	TError checkTileTransition(TTransition transition, CTile::TBitmap type, const CTileBorder& border, int& indexError,
	                           int& pixel, int& composante);
	void clearTransition(TTransition transition, CTile::TBitmap type, CTileBank& bank);
	const CTileSetTransition* getTransition(int index) const;
	CTileSetTransition* getTransition(int index);
	const CTileBorder* getTransitionBorder(TTransition transition, CTile::TBitmap type) const;

	// Displacement slots: indexes into the bank's displacement-map list.
	uint32 getDisplacementTile(TDisplacement displacement) const;
	void setDisplacement(TDisplacement displacement, const std::string& fileName, CTileBank& bank);
	void clearDisplacement(TDisplacement displacement, CTileBank& bank);

	// Vegetation.
	void setTileVegetableDescFileName(const std::string& fileName) { _TileVegetableDescFileName = fileName; }
	const std::string& getTileVegetableDescFileName() const { return _TileVegetableDescFileName; }
	void setTileVegetableDesc(const CTileVegetableDesc& desc) { _TileVegetableDesc = desc; }
	CTileVegetableDesc& getTileVegetableDesc() { return _TileVegetableDesc; }
	const CTileVegetableDesc& getTileVegetableDesc() const { return _TileVegetableDesc; }
	// Reads the descriptor from its file through the search paths; errors are logged, never thrown.
	void loadTileVegetableDesc();

	void setOriented(bool oriented) { _Oriented = oriented; }
	bool getOriented() const { return _Oriented; }
	void setSurfaceData(uint32 data) { _SurfaceData = data; }
	uint32 getSurfaceData() const { return _SurfaceData; }

	// Drops the name, the child names and every border.
	void releaseEditingData();

	void serial(VXMISC::IStream& f);

	// The transition table.
	static TTransition getTransitionTile(TBorder top, TBorder bottom, TBorder left, TBorder right);
	static TTransition getComplementaryTransition(TTransition transition);
	static TTransition getRotatedTransition(TTransition transition);
	static TBorder getComplementaryBorder(TBorder border);
	static TBorder getInvertBorder(TBorder border);
	static TBorder getOrientedBorder(CTileBorder::TBorder where, TBorder border);
	static TBorder getEdgeType(TTransition transition, CTileBorder::TBorder where);

	static constexpr uint32 CurrentVersion = 5;

private:
	friend class CTileBank;
	// The lowest transition other than `transition` whose border of that layer is set and whose
	// sides match (dontcare matches any); -1 when none.
	int findTransition(int transition, CTile::TBitmap type, TBorder top, TBorder bottom, TBorder left,
	                   TBorder right) const;
	void deleteBordersIfLast(const CTileBank& bank, CTile::TBitmap type);
	void removeTile(std::vector<sint32>& list, int indexInTileSet, CTileBank& bank);
	TError checkTile(int size, CTileBorder& reference, const CTileBorder& border, int& pixel, int& composante) const;

	std::string _Name;
	bool _Oriented = false;
	std::vector<sint32> _Tile128;
	std::vector<sint32> _Tile256;
	CTileSetTransition _TileTransition[count];
	std::set<std::string> _ChildName;
	CTileBorder _Border128[2];
	CTileBorder _Border256[2];
	CTileBorder _BorderTransition[count][CTile::bitmapCount];
	uint32 _DisplacementBitmap[CountDisplace];
	CTileVegetableDesc _TileVegetableDesc;
	std::string _TileVegetableDescFileName;
	uint32 _SurfaceData = 0;
};

class CTileBank
{
public:
	enum TTileType
	{
		_128x128 = 0,
		_256x256,
		transition,
		undefined
	};

	CTileBank();

	// Lands.
	sint getLandCount() const { return sint(_LandVector.size()); }
	const CTileLand* getLand(int landIndex) const { return &_LandVector[size_t(landIndex)]; }
	CTileLand* getLand(int landIndex) { return &_LandVector[size_t(landIndex)]; }
	sint addLand(const std::string& name);
	void removeLand(sint landIndex);

	// Tile sets.
	sint getTileSetCount() const { return sint(_TileSetVector.size()); }
	const CTileSet* getTileSet(int setIndex) const { return &_TileSetVector[size_t(setIndex)]; }
	CTileSet* getTileSet(int setIndex) { return &_TileSetVector[size_t(setIndex)]; }
	sint addTileSet(const std::string& name);
	void removeTileSet(sint setIndex);
	void xchgTileset(sint firstTileSet, sint secondTileSet);

	// Tiles.
	sint getTileCount() const { return sint(_TileVector.size()); }
	const CTile* getTile(int tileIndex) const { return &_TileVector[size_t(tileIndex)]; }
	CTile* getTile(int tileIndex) { return &_TileVector[size_t(tileIndex)]; }
	sint createTile();
	void freeTile(int tileIndex);
	// Distinct names (lower case) of one layer among the used tiles.
	uint countBitmaps(CTile::TBitmap type) const;

	// The tile cross-reference table: which tile set uses a tile, and how.
	void computeXRef();
	// Outside the table the tile set is -1.
	void getTileXRef(int tile, int& tileSet, int& number, TTileType& type) const;

	// File names.
	void setAbsPath(const std::string& newPath) { _AbsPath = newPath; }
	const std::string& getAbsPath() const { return _AbsPath; }
	void setAbsolutePath(const std::string& newPath) { _AbsPath = newPath; }
	const std::string& getAbsolutePath() const { return _AbsPath; }
	void stripAllPaths();
	void switchAllExtensionsToDds();
	void appendTileFileNamePostfix(const std::string& postfix);
	void appendVegetableDescPostfix(const std::string& postfix);
	// Drops what only the editing tools use (names, borders, lands).
	void releaseEditingData();

	// Vegetation.
	const CTileVegetableDesc& getTileVegetableDesc(uint tile) const;
	void loadTileVegetableDescs();
	sint registerTileVegetableDescs(CVegetableManager* vegetableManager);

	// Displacement maps. Entry 0 is the empty map.
	const VXMISC::sint8* getTileNoiseMap(uint tile, uint tileSubNoise);
	uint findOrAddDisplacementMap(const std::string& fileName);
	const std::string& getDisplacementMapName(uint noiseMap) const;
	void setDisplacementMap(uint noiseMap, const std::string& newName);
	uint getDisplacementMapCount() const { return uint(_DisplacementMap.size()); }
	void removeDisplacementMap(uint mapId);
	// Whether an entry holds its map (loaded or empty).
	bool isDisplacementMapLoaded(uint noiseMap) const;

	void clear();
	void serial(VXMISC::IStream& f);

	static constexpr uint32 CurrentVersion = 4;

private:
	struct CTileXRef
	{
		sint32 _XRefTileSet = -1;
		sint32 _XRefTileNumber = 0;
		TTileType _XRefTileType = undefined;
	};
	void loadNoiseMap(CTileNoise& noise);

	std::vector<CTileLand> _LandVector;
	std::vector<CTileSet> _TileSetVector;
	std::vector<CTile> _TileVector;
	std::vector<CTileXRef> _TileXRef;
	std::vector<CTileNoise> _DisplacementMap;
	std::string _AbsPath;
};

} // namespace VX3D

#endif
