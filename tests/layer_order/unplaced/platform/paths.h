#pragma once
// Fixture of the layer-order check: a clean layer beside an unplaced folder.
