// Host stand-in: real models brought into the scene through Assimp.
#ifndef VX_HOST_IMPORT_H
#define VX_HOST_IMPORT_H

#include <map>
#include <string>
#include <vector>

#include "host/interface.h"

// Adds a node per node of the model, with the same names and tree, under the scene's root. A
// node's meshes become one triangle mesh (material id = the mesh's place in the node), texture
// coordinates go to map channels 1 and up, vertex colours to channel 0; its corners at one place
// with one normal (a file without normals: where its faces turn less than 45 degrees), the same
// bone weights and morph places share a vertex, all faces in smoothing group 1. Each model material
// becomes a standard material (colours, opacity, sidedness, its diffuse texture as a bitmap map
// on channel 1, a glTF file's on the channel of the coordinate set it names and placed by its
// texture transform, a Collada file's on that of the set its binding names, not repeated along an
// axis the file clamps), a node of several meshes a multi-material of theirs. A mesh's lines and
// points are left out, warned of. False and a reason when the model cannot be read; the scene is
// then as it was.
bool ImportModel(Interface* ip, const std::string& path, std::string* error);

// Skins and animations come too: a node whose meshes have bones gets a Skin modifier (or a
// Physique one) over its mesh, a point per mesh vertex, the bones found by name, their initial
// matrices from the bone offsets; the chosen take's channels give linear position, rotation
// and scale controllers (ticks = time x 4800 / the file's rate; a file that gives none, or one that
// is no rate, has its keys in frames of the host's scene, the latter warned of; a repeating
// channel loops). A bone vertex or weight that does not fit the mesh refuses the import.
// A node's morph targets become hidden target nodes of a Morpher at the bottom of its stack, and
// the chosen take's morph weights percent keys of its channels. The imported nodes that are
// shown are the selection afterwards.
// A model whose file declares +Y up (the importer's up-axis setting, as FBX files give) or whose
// format implies it (the importer gives every format it knows the Z up of, Collada, 3DS, MD2 and
// the others, in +Y up; glTF, OBJ, X and AC3D are +Y up by themselves) comes in the host's +Z-up axes:
// every node's transform, key, bone offset and vertex turned (world' = R⁻¹·world·R for row
// vectors, v' = v·R), so each node, rigid or bone, stands upright by its own transform; its tree
// hangs under a level group node named "<file's stem> (Z up)" at the origin. Only the formats the
// importer leaves in their own +Z up (Blender, STL, HMP terrain, motion capture and 3D printing
// files, ...) and files that declare +Z up (Collada, OpenGEX) keep their axes.
bool IsYUpModel(const std::string& path);
// The up axis ('y' or 'z') that the text of an OpenGEX file declares in its Metric "up"; 'z', the
// format's own, when it declares none. The import reads it from the file's first 64 KiB.
char OgexUpAxis(const std::string& text);
// The frame rate (frames a second) the text of an MD5 animation file gives on its frameRate line; 0
// when it gives none that is above 0. The import reads it from the file's first 64 KiB.
double Md5FrameRate(const std::string& text);
// The text of a motion capture (CSM) file as the import hands it to the importer, which keeps room
// for a quarter more keys than the header's range ($LastFrame - $FirstFrame) and writes past it
// when a block holds more frames, or through none when there is no $LastFrame. The keys and the
// take's range (to $LastFrame or the last frame) do not depend on $FirstFrame, so the header's
// $LastFrame (0 where none comes before) and a $FirstFrame are set before each $Points block, the
// range wide enough for every frame the block's values can make (each takes a frame number and a
// token for each marker at the least). Empty, the reason in why, for a file whose range cannot be
// so set.
std::string RoomyMotionCapture(const std::string& text, std::string& why);
// The text of a Collada file whose single numbers (<float> elements: a transparency, a
// shininess) are written with a decimal comma, as some writers do, with a point instead: the
// importer reads the comma as the number's end (0,2 as 0), where it reads the arrays and colours
// of such a file whole. Empty when no such number is written.
std::string ColladaPointFloats(const std::string& text);

// The text of a Collada file whose colours (<color> elements) begin with blanks (a line break,
// spaces) with those blanks moved after the colour's numbers: the importer reads a colour from
// its first character, and refuses the file when that is no digit. Empty when no such colour is
// written.
std::string ColladaColoursLeftAligned(const std::string& text);
// The text of a Collada file whose weight lists (<vcount> and <v> elements: a skin's vertex
// weights) begin with blanks with those blanks moved after the lists' numbers: the importer reads
// such a list from its first character, losing or misplacing weights (or crashing) when that is
// no digit. Empty when no such list is written.
std::string ColladaWeightsLeftAligned(const std::string& text);
// The text of a Collada file whose images are named by "file:" URLs (file:///a.png,
// file://localhost/a.png, file:a.png, file://..\\a.png), which the importer reads as names in the
// model's folder, with the path each URL gives in its place, its escapes kept. Empty when no
// image is so named (one of another host is left as written).
std::string ColladaFileUrlsAsPaths(const std::string& text);
// The texture coordinate set each material of a Collada file's text reads its diffuse texture
// with, as the first <instance_material> of it binds the texture's coordinate semantic to a
// TEXCOORD set (<bind_vertex_input>): the place of that set among the sets below 8 of the
// mesh's primitives of the material's symbol (0 the first), the importer keeping those sets in
// that order. By the material's name, else its id; a material none binds to a set its mesh has
// is not listed. A mesh reached through a controller is the one its skin or morph names. A file
// that declares entities binds nothing.
std::map<std::string, int> ColladaBoundSets(const std::string& text);
// The triangles an AMF file's text holds in the volumes of its objects' meshes, to be told apart
// from those the importer reads (the first volume of each mesh). 0 for a text that is no AMF's
// (a zipped file), declares entities, or does not parse to its end.
unsigned long AmfTriangles(const std::string& text);

// A text file in UTF-16 (either byte order, told by its byte order mark) as UTF-8, without the mark;
// a unit of a pair that has no partner as U+FFFD. Empty when the bytes do not begin with such a mark.
// The importer reads text files so written (Irrlicht's XML, AC3D, ASE, OBJ, ...) through this.
std::string Utf16TextAsUtf8(const std::string& bytes);

// Why an OFF file whose text begins with head and that holds size bytes is damaged: the vertices
// and faces its header gives need more bytes than it holds (a vertex at least 6, "0 0 0\n", a face
// 2). Empty when they fit, or when head begins with no OFF keyword or gives no counts.
std::string OffCountsPastSize(const std::string& head, unsigned long long size);

// The same of a PLY file: the elements its header gives need more bytes than it holds (a scalar at
// least its type's size in a binary file, 2 in an ASCII one, "0 "; a list at least its count). Empty
// when they fit, or when head is no whole PLY header, or one of a type or format not known.
std::string PlyCountsPastSize(const std::string& head, unsigned long long size);

// Why a binary glTF file (version 1 or 2) whose first bytes are head and that holds size bytes is
// cut or damaged: the whole length its header gives is past its size. Empty when it is not, or when
// head begins with no such header.
std::string GlbLengthPastSize(const std::string& head, unsigned long long size);

// A name of a SIB file as the file holds it, given the name the importer read, which lacks its last
// character: the file writes a name as its length in bytes and its UTF-16 characters, and the
// character that follows the read name wherever the file writes it at that length is added. The
// name as read when the file holds no such name, or holds it with different last characters.
std::string SibFullName(const std::string& bytes, const std::string& cut);

// A node of a glTF 1.0 file: its children's ids in their order, and its translation, rotation (a
// unit quaternion x, y, z, w) and scale when it is given by them (any of the three, the others
// their defaults) and not by a matrix.
struct CGltf1Node
{
	std::vector<std::string> Children;
	bool Trs = false;
	float Translation[3] = {0, 0, 0}, Rotation[4] = {0, 0, 0, 1}, Scale[3] = {1, 1, 1};
};
// The nodes of a glTF 1.0 file's text (its asset's version 1 or 1.x) by their ids, which the
// importer names them by. Empty when the text is no glTF 1.0 file or is malformed anywhere: not
// one strict JSON value, nested deeper than 64 levels, over 1 GiB, holding more than a million
// values in its asset and nodes, or a node whose translation, rotation or scale is not 3, 4 or 3
// finite numbers, or whose rotation has no length. The importer composes such a node's transform
// as R·S·T, where the file means T·R·S.
std::map<std::string, CGltf1Node> Gltf1Nodes(const std::string& text);
// How many animations the "animations" object of a glTF 1.0 file's text holds, none of which the
// importer reads; 0 when the text is no glTF 1.0 file or is malformed, as Gltf1Nodes takes it.
size_t Gltf1Animations(const std::string& text);
// How many frames of vertex animation the header of an MD2, MD3 or MDC file, or of an MDL file of
// the kinds IDPO and MDL3 to MDL5, gives: the importer reads the first of them alone. 0 for bytes
// that begin with no whole header of those kinds (its mark, its version where it has one) or whose
// count is negative.
size_t VertexAnimationFrames(const std::string& bytes);
// The largest text Gltf1Nodes reads.
constexpr size_t Gltf1MaxText = size_t(1) << 30;

// A camera or light of a 3DS file as its chunks give it, in the file's axes: where its object
// chunk puts it and what it aims at, and the keys of its keyframer nodes (the node of a camera or
// light, and that of its target), by frame.
struct C3dsKey
{
	int Frame = 0;
	float Value[3] = {};
};
struct C3dsAimed
{
	enum TKind
	{
		Camera,
		Omni,
		Spot
	};
	TKind Kind = Camera;
	std::string Name;
	float Pos[3] = {}, Target[3] = {};
	// A camera's bank (degrees) and lens (mm); a spot's hotspot and falloff cones (degrees).
	float Roll = 0, Lens = 0, Hotspot = 0, Falloff = 0;
	// The keyframer holds a node of it, which places it.
	bool Placed = false;
	std::vector<C3dsKey> TargetKeys, RollKeys, FovKeys;
};
// The cameras and lights of a 3DS file's bytes. A chunk that runs past its parent or is too short
// for its fields ends the reading of its parent, what came before it kept.
std::vector<C3dsAimed> Read3dsAimed(const std::string& bytes);

// One of a file's takes (its animations).
struct CImportTake
{
	std::string Name;
	double Seconds = 0;
};

struct CImportOptions
{
	enum TUpAxis
	{
		UpAxisOfFile, // as the file declares or its format implies
		YUp,          // turned to +Z up whatever the file says
		ZUp           // kept as it is
	};
	bool SkinAsPhysique = false;
	TUpAxis UpAxis = UpAxisOfFile;
	// The folder the images the file holds are written to, for its materials to name them; empty:
	// those textures are left out.
	std::string TextureDir;
	// That folder as the user named it, for messages; empty: TextureDir.
	std::string TextureDirShown;
	// The take whose keys are read: by its name when one take alone has it, else by its number
	// (from 1); empty: the first. Takes, when given, receives the file's takes.
	std::string Take;
	std::vector<CImportTake>* Takes = nullptr;
	// Where the import's warnings go (a skin's bone that is no node of the model); null: nowhere.
	std::vector<std::string>* Warnings = nullptr;
};
// A skin's bone that is no node of the model is warned of, and its weights go to the skinned node
// itself: the importer places a bone in the tree only through its node, so no ancestor of such a
// bone is known.
bool ImportModel(Interface* ip, const std::string& path, const CImportOptions& options, std::string* error);

#endif
