// The region records of the layout analysis: a polygon region while the
// zoning phases work on it, a full region as the caller receives it, and a
// signature record that is declared but never built.
//
// Every owned array comes from the analysis allocator (AnalysisNew) and is
// released with AnalysisFree; records held in lists come from
// AnalysisCreate and go with AnalysisDestroy.
#pragma once

enum FULL_REGION_TYPE { FULL_JUNK = 0, FULL_TEXT = 1, FULL_PHOTO = 2, FULL_DRAWING = 3, FULL_TABLE = 4 };

// The name the image finder's log gives a region type.
const char* FullRegionTypeName(int type);

class RegionPolygon {
 public:
  RegionPolygon();
  ~RegionPolygon();
  RegionPolygon(const RegionPolygon&) = delete;
  RegionPolygon& operator=(const RegionPolygon&) = delete;

  // Every field is taken over; the source's array pointers become null (it
  // keeps its counts). Arrays the destination owned are freed first;
  // assigning a region to itself does nothing. Returns 0.
  int operator=(RegionPolygon&& source);

  void setXmin(int v) { m_Xmin = v; }
  int getXmin() const { return m_Xmin; }
  void setXmax(int v) { m_Xmax = v; }
  int getXmax() const { return m_Xmax; }
  void setYmin(int v) { m_Ymin = v; }
  int getYmin() const { return m_Ymin; }
  void setYmax(int v) { m_Ymax = v; }
  int getYmax() const { return m_Ymax; }
  void setNvertices(int v) { m_Nvertices = v; }
  int getNvertices() const { return m_Nvertices; }
  void setNxcoordinates(int v) { m_Nxcoordinates = v; }
  int getNxcoordinates() const { return m_Nxcoordinates; }

  // Copy n values into the region's existing array: no allocation, nothing
  // when n < 1 or the array is not there.
  void setXvertices(const int* values, int n) { CopyInto(m_Xvertices, values, n); }
  void setYvertices(const int* values, int n) { CopyInto(m_Yvertices, values, n); }
  void setPyrange(const int* values, int n) { CopyInto(m_Pyrange, values, n); }
  void setXcoordinates(const int* values, int n) { CopyInto(m_Xcoordinates, values, n); }
  int* getXvertices() const { return m_Xvertices; }
  int* getYvertices() const { return m_Yvertices; }
  int* getPyrange() const { return m_Pyrange; }
  int* getXcoordinates() const { return m_Xcoordinates; }

  void setSolidflag(bool v) { m_Solidflag = v; }
  bool getSolidflag() const { return m_Solidflag; }
  void setSizeinpixels(int v) { m_Sizeinpixels = v; }
  int getSizeinpixels() const { return m_Sizeinpixels; }
  void setRegionmodality(int v) { m_Regionmodality = v; }
  int getRegionmodality() const { return m_Regionmodality; }
  void setNportraitlines(int v) { m_Nportraitlines = v; }
  int getNportraitlines() const { return m_Nportraitlines; }
  void setMeanportraitline(int v) { m_Meanportraitline = v; }
  int getMeanportraitline() const { return m_Meanportraitline; }
  void setNlandscapelines(int v) { m_Nlandscapelines = v; }
  int getNlandscapelines() const { return m_Nlandscapelines; }
  void setMeanlandscapeline(int v) { m_Meanlandscapeline = v; }
  int getMeanlandscapeline() const { return m_Meanlandscapeline; }

  void setJunkprobability(double v) { m_Junkprobability = v; }
  double getJunkprobability() const { return m_Junkprobability; }
  void setTextprobability(double v) { m_Textprobability = v; }
  double getTextprobability() const { return m_Textprobability; }
  void setPhotoprobability(double v) { m_Photoprobability = v; }
  double getPhotoprobability() const { return m_Photoprobability; }
  void setDrawingprobability(double v) { m_Drawingprobability = v; }
  double getDrawingprobability() const { return m_Drawingprobability; }
  void setTableprobability(double v) { m_Tableprobability = v; }
  double getTableprobability() const { return m_Tableprobability; }

  // Replaces the outline and scan-line arrays by copies of the given ones
  // and sets the two counts; bounds and size are left to the caller. Every
  // copy is made before anything is replaced, so a failure (-1) leaves the
  // region as it was. Returns 0.
  int ReplaceOutlineAndSegments(const int* rowRange, int nRows, const int* xValues, int nx, const int* xs,
                                const int* ys, int nVertices);
  // The same with arrays from the analysis allocator that the region takes
  // over (the old ones are freed).
  void AdoptOutlineAndSegments(int* rowRange, int* xValues, int nx, int* xs, int* ys, int nVertices);

  // The size in pixels from the segments (clipped to `width`) and the four
  // bounds from the outline; each is left as it is when its arrays are not
  // there.
  void RecomputeSizeAndBounds(int width, int height);

  // Scales the five probabilities to sum 1 (values below 1e-6 count as 0;
  // all five become 0.2 when nothing is left). Returns 0.
  int EnsureUnityPValueAssigned();

  // Ordered removal of list[index]: the contents of the later entries move
  // down one object while every list pointer keeps its object; the last
  // object is destroyed. Nothing happens for a null list or an index outside
  // 0 ... count - 1. The object it is called on is not used. Returns 0.
  static int Remove(RegionPolygon** list, int index, int& count);

  int m_Xmin;
  int m_Xmax;
  int m_Ymin;
  int m_Ymax;
  int* m_Xvertices;
  int* m_Yvertices;
  int m_Nvertices;
  int* m_Pyrange;
  int* m_Xcoordinates;
  int m_Nxcoordinates;
  bool m_Solidflag;
  int m_Sizeinpixels;
  int m_Regionmodality;
  int m_Nportraitlines;
  int m_Meanportraitline;
  int m_Nlandscapelines;
  int m_Meanlandscapeline;
  double m_Junkprobability;
  double m_Textprobability;
  double m_Photoprobability;
  double m_Drawingprobability;
  double m_Tableprobability;

 protected:
  static void CopyInto(int* to, const int* from, int n);
  // Shallow copy of every polygon field, array pointers included.
  void TakePolygonFields(const RegionPolygon& from);
  void FreePolygonArrays();
  // Forgets the outline and scan-line arrays without freeing them (their
  // owner is now another record).
  void ForgetPolygonArrays();
};

class RegionFull : public RegionPolygon {
 public:
  RegionFull();
  ~RegionFull();
  RegionFull(const RegionFull&) = delete;
  RegionFull& operator=(const RegionFull&) = delete;

  // As for a polygon region, the four histogram pointers included.
  int operator=(RegionFull&& source);

  void setHiddenflag(bool v) { m_Hiddenflag = v; }
  bool getHiddenflag() const { return m_Hiddenflag; }
  void setColorflag(bool v) { m_Colorflag = v; }
  bool getColorflag() const { return m_Colorflag; }
  void setRegiontype(FULL_REGION_TYPE v) { m_Regiontype = v; }
  FULL_REGION_TYPE getRegiontype() const { return m_Regiontype; }
  void setCost(double v) { m_Cost = v; }
  double getCost() const { return m_Cost; }
  void setSkew(double v) { m_Skew = v; }
  double getSkew() const { return m_Skew; }

  // A solid photo of certain class (probability 1) with the given cost and
  // skew; line statistics and modality 0.
  void SetPhotoFields(double cost, double skew);

  // The type of the highest probability; the earlier class wins a tie, and
  // the type stays as it was when no probability is above 0.
  void setRegiontype();

  // Gray (and for 24-bit input red, green and blue) histograms of the
  // region's pixels; `m_Sizeinpixels` becomes the pixels counted. Returns 0
  // without building anything for unusable input, -1 when memory runs out.
  int GenerateHistograms(const unsigned char* gray, const unsigned char* red, const unsigned char* green,
                         const unsigned char* blue, int width, int height, int bitsPerPixel);

  // The share of the region's segment ends, by rows and by columns, that lie
  // next to a map pixel equal to `label`. Returns 0 (percent 0.0 when the map
  // is not the image's size) or -1 (memory or a degenerate outline).
  int getPercentBorderEdges(double& percent, const unsigned char* map, unsigned char label, int width, int height,
                            int mapWidth, int mapHeight);

  // The scan-conversion trio, as the analysis has it.
  int NumberOfScanLineSegments(int* rowCounts, int height, int* ys, int nVertices);
  int XValuesOfScanLineSegments(int* rowRange, int height, int* xs, int* ys, int nVertices, int* xValues, int total);
  int SortXValuesOfScanLineSegments(int* rowRange, int height, int* xValues);

  static int Remove(RegionFull** list, int index, int& count);

  bool m_Hiddenflag;
  bool m_Colorflag;
  FULL_REGION_TYPE m_Regiontype;
  double m_Cost;
  double m_Skew;
  int m_Nbins;
  int* m_Histogram;
  int* m_RedHistogram;
  int* m_GreenHistogram;
  int* m_BlueHistogram;
  // A photo grown over its white border: its outline is the print's, the
  // picture's edge lies inside it.
  bool m_Bordered;

 private:
  void TakeFullFields(const RegionFull& from);
  void FreeHistograms();
};

// A region signature: one count, five measures and nineteen owned arrays.
// Nothing builds one; an analysis only deletes it when it is set.
class RegionSignature {
 public:
  static constexpr int kArrays = 19;

  RegionSignature();
  ~RegionSignature();
  RegionSignature(const RegionSignature&) = delete;
  RegionSignature& operator=(const RegionSignature&) = delete;

  int m_Nelements;
  double m_Measure0;
  double m_Measure1;
  double m_Measure2;
  double m_Measure3;
  double m_Measure4;
  double* m_Arrays[kArrays];
};
