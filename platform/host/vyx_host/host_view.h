// The command-line host's viewer launch: exported files opened in the viewer library through its
// entry, as the host's View opens what it builds; windowed, or headless with one frame kept. And
// the import's choice of up axis.
#ifndef VX_HOST_VIEW_H
#define VX_HOST_VIEW_H

#include <string>
#include <vector>

struct CViewOptions
{
	std::vector<std::string> Shapes;
	std::string Skeleton;
	std::vector<std::string> Animations;
	// Headless: frame ShotFrame (from 1) written there as a PNG, then the loop ends.
	std::string Shot;
	unsigned ShotFrame = 3;
	bool FrameGiven = false;
	// The shot's size, in pixels.
	unsigned ShotWidth = 800, ShotHeight = 600;
	bool SizeGiven = false;

	// --view was given: without files it opens an empty scene.
	bool View = false;

	bool requested() const { return View || !Shapes.empty(); }
};

struct CImportOptions;

// The host's own engine works in the plug-ins' shared context: its log lines go where theirs go.
void useSharedContext();

// --up-axis y|z, the import's up axis, taken as takeViewOption takes the viewer's.
int takeUpAxisOption(int argc, char** argv, int& i, CImportOptions& options, std::string& error);

// The usage lines of the viewer's options.
extern const char* const ViewUsage;

// When argv[i] is one of the viewer's options, takes it and its values (i ends on the last one
// taken) and gives 1, or -1 with the reason for a bad or missing value; 0 for any other argument.
int takeViewOption(int argc, char** argv, int& i, CViewOptions& options, std::string& error);

// What the options ask for that does not go together; empty when they are sound.
std::string checkViewOptions(const CViewOptions& options, bool sceneOrScript);

// For a file that holds a shape, ", textures a.png, b.tga" (the textures its materials name), and
// into warnings the line of each texture the viewer finds neither beside it nor on its search
// paths; empty for another file.
std::string shapeTexturesNote(const std::string& path, std::vector<std::string>& warnings);

// Why a file given where wanted ("a model", "a scene of the host") is refused when it is an engine
// file the export wrote, with where it goes; empty for any other file.
std::string exportedFileRefusal(const std::string& path, const std::string& wanted);

// Opens the shapes in the viewer and runs its loop until its window closes (or, with a shot,
// until that frame is written). False with the reason when the viewer does not start or a file
// cannot be read.
bool runViewer(const CViewOptions& options, std::string& error);

#endif
