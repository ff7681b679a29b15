/*
 * mdal.h - the C API of the zorvane mesh engine.
 *
 * The declarations match MDAL 1.3.1's C API one for one (names, parameter types, enumerator values),
 * so a program built against this header links and runs against an installed MDAL as well as against
 * our engine. Every function has C linkage; handles are opaque pointers.
 */
#ifndef MDAL_H
#define MDAL_H

#ifdef MDAL_STATIC
#define MDAL_EXPORT
#else
#if defined(_MSC_VER)
/* Defining MDAL_STATIC leaves the macro empty for a static library; otherwise each marked function
   is exported from the DLL. */
#define MDAL_EXPORT __declspec(dllexport)
#else
/* Default visibility keeps these functions exported even when the library is compiled with hidden
   visibility. */
#define MDAL_EXPORT __attribute__((visibility("default")))
#endif
#endif

#ifdef __cplusplus
extern "C" {
#else
#include <stdbool.h>
#endif

/* Outcome of the last call; one value for the whole process. */
enum MDAL_Status
{
  /* The values count up from 0 in the order written and are built into calling programs, so a
     status inserted in the middle would change the meaning of those after it. */
  None,
  /* errors */
  Err_NotEnoughMemory,
  Err_FileNotFound,
  /* This is 3, the number readXmsTinMesh records for a file that is not a TIN file. */
  Err_UnknownFormat,
  /* This is 4, which readXmsTinMesh records for a line that breaks the file's structure. */
  Err_IncompatibleMesh,
  Err_InvalidData,
  Err_IncompatibleDataset,
  Err_IncompatibleDatasetGroup,
  Err_MissingDriver,
  Err_MissingDriverCapability,
  Err_FailToWriteToDisk,
  Err_UnsupportedElement,
  /* warnings */
  Warn_InvalidElements,
  /* Counted from None at 0 this is 13, the warning readXmsTinMesh leaves while still returning a
     mesh. */
  Warn_ElementWithInvalidNode,
  Warn_ElementNotUnique,
  Warn_NodeNotUnique,
  Warn_MultipleMeshesInFile
};

/* The values rise from 0 for Error to 3 for Debug, so a larger number means more detail. */
enum MDAL_LogLevel
{
  Error,
  Warn,
  Info,
  Debug
};

/* Tells MDAL_D_data how to fill its untyped buffer: names ending in INTEGER need an int array,
   names ending in DOUBLE a double array, and the VECTOR_2D ones two doubles for each value. */
enum MDAL_DataType
{
  SCALAR_DOUBLE = 0,
  VECTOR_2D_DOUBLE,
  ACTIVE_INTEGER,
  VERTICAL_LEVEL_COUNT_INTEGER,
  VERTICAL_LEVEL_DOUBLE,
  FACE_INDEX_TO_VOLUME_INDEX_INTEGER,
  SCALAR_VOLUMES_DOUBLE,
  VECTOR_2D_VOLUMES_DOUBLE,
};

enum MDAL_DataLocation
{
  /* Zero is kept for no location, so a zeroed variable does not pass for data on vertices. */
  DataInvalidLocation = 0,
  DataOnVertices,
  DataOnFaces,
  DataOnVolumes,
  DataOnEdges
};

#ifndef __cplusplus
/* C keeps enum tags apart from type names, so without these typedefs the prototypes below would
   have to say enum MDAL_Status; C++ needs none. */
typedef enum MDAL_Status MDAL_Status;
typedef enum MDAL_LogLevel MDAL_LogLevel;
typedef enum MDAL_DataType MDAL_DataType;
typedef enum MDAL_DataLocation MDAL_DataLocation;
#endif

/* The handle types are all the same void pointer, so the compiler accepts a dataset handle where a
   mesh handle is due; callers must keep them apart. */
typedef void *MDAL_MeshH;
typedef void *MDAL_MeshVertexIteratorH;
typedef void *MDAL_MeshEdgeIteratorH;
typedef void *MDAL_MeshFaceIteratorH;
typedef void *MDAL_DatasetGroupH;
typedef void *MDAL_DatasetH;
typedef void *MDAL_DriverH;

/* There is no user-data argument, so a callback has to reach its own state through globals. */
typedef void ( *MDAL_LoggerCallback )( MDAL_LogLevel logLevel, MDAL_Status status, const char *message );

/* ---- global and status ---- */
MDAL_EXPORT const char *MDAL_Version();
/* Read it right after the call of interest, since a later call from any thread may replace the
   value. */
MDAL_EXPORT MDAL_Status MDAL_LastStatus();
MDAL_EXPORT void MDAL_ResetStatus();
MDAL_EXPORT void MDAL_SetStatus( MDAL_LogLevel Level, MDAL_Status status, const char *message );
MDAL_EXPORT void MDAL_SetLoggerCallback( MDAL_LoggerCallback callback );
MDAL_EXPORT void MDAL_SetLogVerbosity( MDAL_LogLevel verbosity );

/* ---- drivers ---- */
MDAL_EXPORT int MDAL_driverCount();
/* Valid indexes run from 0 to MDAL_driverCount() - 1. */
MDAL_EXPORT MDAL_DriverH MDAL_driverFromIndex( int index );
MDAL_EXPORT MDAL_DriverH MDAL_driverFromName( const char *name );
MDAL_EXPORT bool MDAL_DR_meshLoadCapability( MDAL_DriverH driver );
MDAL_EXPORT bool MDAL_DR_writeDatasetsCapability( MDAL_DriverH driver, MDAL_DataLocation location );
MDAL_EXPORT const char *MDAL_DR_writeDatasetsSuffix( MDAL_DriverH driver );
MDAL_EXPORT const char *MDAL_DR_saveMeshSuffix( MDAL_DriverH driver );
MDAL_EXPORT bool MDAL_DR_saveMeshCapability( MDAL_DriverH driver );
MDAL_EXPORT const char *MDAL_DR_name( MDAL_DriverH driver );
MDAL_EXPORT const char *MDAL_DR_longName( MDAL_DriverH driver );
MDAL_EXPORT const char *MDAL_DR_filters( MDAL_DriverH driver );
MDAL_EXPORT int MDAL_DR_faceVerticesMaximumCount( MDAL_DriverH driver );

/* ---- meshes ---- */
MDAL_EXPORT MDAL_MeshH MDAL_LoadMesh( const char *uri );
MDAL_EXPORT const char *MDAL_MeshNames( const char *uri );
/* Group and dataset handles taken from the mesh belong to it and must not be used after this. */
MDAL_EXPORT void MDAL_CloseMesh( MDAL_MeshH mesh );
MDAL_EXPORT MDAL_MeshH MDAL_CreateMesh( MDAL_DriverH driver );
MDAL_EXPORT void MDAL_SaveMesh( MDAL_MeshH mesh, const char *meshFile, const char *driver );
MDAL_EXPORT void MDAL_SaveMeshWithUri( MDAL_MeshH mesh, const char *uri );
MDAL_EXPORT const char *MDAL_M_projection( MDAL_MeshH mesh );
MDAL_EXPORT void MDAL_M_setProjection( MDAL_MeshH mesh, const char *projection );
/* The results come axis by axis, both x limits before the y limits, not corner by corner. */
MDAL_EXPORT void MDAL_M_extent( MDAL_MeshH mesh, double *minX, double *maxX, double *minY, double *maxY );
MDAL_EXPORT void MDAL_M_addVertices( MDAL_MeshH mesh, int vertexCount, double *coordinates );
/* The faces lie end to end in vertexIndices: sizes 3 and 4 need 7 indices, the first 3 for the
   triangle and the next 4 for the quad. */
MDAL_EXPORT void MDAL_M_addFaces( MDAL_MeshH mesh, int faceCount, int *faceSizes, int *vertexIndices );
MDAL_EXPORT void MDAL_M_addEdges( MDAL_MeshH mesh, int edgesCount, int *startVertexIndices, int *endVertexIndices );
MDAL_EXPORT int MDAL_M_vertexCount( MDAL_MeshH mesh );
MDAL_EXPORT int MDAL_M_edgeCount( MDAL_MeshH mesh );
MDAL_EXPORT int MDAL_M_faceCount( MDAL_MeshH mesh );
MDAL_EXPORT int MDAL_M_faceVerticesMaximumCount( MDAL_MeshH mesh );
MDAL_EXPORT void MDAL_M_LoadDatasets( MDAL_MeshH mesh, const char *datasetFile );
MDAL_EXPORT int MDAL_M_metadataCount( MDAL_MeshH mesh );
MDAL_EXPORT const char *MDAL_M_metadataKey( MDAL_MeshH mesh, int index );
MDAL_EXPORT const char *MDAL_M_metadataValue( MDAL_MeshH mesh, int index );
MDAL_EXPORT void MDAL_M_setMetadata( MDAL_MeshH mesh, const char *key, const char *val );
MDAL_EXPORT int MDAL_M_datasetGroupCount( MDAL_MeshH mesh );
MDAL_EXPORT MDAL_DatasetGroupH MDAL_M_datasetGroup( MDAL_MeshH mesh, int index );
MDAL_EXPORT MDAL_DatasetGroupH MDAL_M_addDatasetGroup( MDAL_MeshH mesh, const char *name, MDAL_DataLocation dataLocation,
                                                      bool hasScalarData, MDAL_DriverH driver, const char *datasetGroupFile );
MDAL_EXPORT void MDAL_M_RemoveDatasetGroup( MDAL_MeshH mesh, int index );
MDAL_EXPORT const char *MDAL_M_driverName( MDAL_MeshH mesh );

/* ---- iterators ---- */
MDAL_EXPORT MDAL_MeshVertexIteratorH MDAL_M_vertexIterator( MDAL_MeshH mesh );
/* The buffer takes x, y and z for each vertex, so it needs 3 * verticesCount doubles. The result
   is the number of vertices written, and 0 ends the loop. */
MDAL_EXPORT int MDAL_VI_next( MDAL_MeshVertexIteratorH iterator, int verticesCount, double *coordinates );
MDAL_EXPORT void MDAL_VI_close( MDAL_MeshVertexIteratorH iterator );
MDAL_EXPORT MDAL_MeshEdgeIteratorH MDAL_M_edgeIterator( MDAL_MeshH mesh );
MDAL_EXPORT int MDAL_EI_next( MDAL_MeshEdgeIteratorH iterator, int edgesCount, int *startVertexIndices, int *endVertexIndices );
MDAL_EXPORT void MDAL_EI_close( MDAL_MeshEdgeIteratorH iterator );
MDAL_EXPORT MDAL_MeshFaceIteratorH MDAL_M_faceIterator( MDAL_MeshH mesh );
/* Each offset is the end of its face in vertexIndicesBuffer: a triangle followed by a quad gives 3
   and 7. An index buffer of at least MDAL_M_faceVerticesMaximumCount entries has room for any one
   face. */
MDAL_EXPORT int MDAL_FI_next( MDAL_MeshFaceIteratorH iterator, int faceOffsetsBufferLen, int *faceOffsetsBuffer,
                              int vertexIndicesBufferLen, int *vertexIndicesBuffer );
MDAL_EXPORT void MDAL_FI_close( MDAL_MeshFaceIteratorH iterator );

/* ---- dataset groups ---- */
MDAL_EXPORT MDAL_MeshH MDAL_G_mesh( MDAL_DatasetGroupH group );
MDAL_EXPORT int MDAL_G_datasetCount( MDAL_DatasetGroupH group );
MDAL_EXPORT MDAL_DatasetH MDAL_G_dataset( MDAL_DatasetGroupH group, int index );
MDAL_EXPORT int MDAL_G_metadataCount( MDAL_DatasetGroupH group );
MDAL_EXPORT const char *MDAL_G_metadataKey( MDAL_DatasetGroupH group, int index );
MDAL_EXPORT const char *MDAL_G_metadataValue( MDAL_DatasetGroupH group, int index );
MDAL_EXPORT void MDAL_G_setMetadata( MDAL_DatasetGroupH group, const char *key, const char *val );
MDAL_EXPORT const char *MDAL_G_name( MDAL_DatasetGroupH group );
MDAL_EXPORT void MDAL_G_setName( MDAL_DatasetGroupH group, const char *name );
MDAL_EXPORT const char *MDAL_G_driverName( MDAL_DatasetGroupH group );
MDAL_EXPORT bool MDAL_G_hasScalarData( MDAL_DatasetGroupH group );
MDAL_EXPORT MDAL_DataLocation MDAL_G_dataLocation( MDAL_DatasetGroupH group );
MDAL_EXPORT int MDAL_G_maximumVerticalLevelCount( MDAL_DatasetGroupH group );
MDAL_EXPORT void MDAL_G_minimumMaximum( MDAL_DatasetGroupH group, double *min, double *max );
MDAL_EXPORT MDAL_DatasetH MDAL_G_addDataset( MDAL_DatasetGroupH group, double time, const double *values, const int *active );
/* Extrusions are the level boundaries, one more than the levels of each face: faces with 2 and 3
   levels have 5 volumes and 3 + 4 = 7 extrusions. */
MDAL_EXPORT MDAL_DatasetH MDAL_G_addDataset3D( MDAL_DatasetGroupH group, double time, const double *values,
                                               const int *verticalLevelCount, const double *verticalExtrusions );
MDAL_EXPORT bool MDAL_G_isInEditMode( MDAL_DatasetGroupH group );
/* Datasets are added while the group is in edit mode, so this call comes after the last of them. */
MDAL_EXPORT void MDAL_G_closeEditMode( MDAL_DatasetGroupH group );
MDAL_EXPORT const char *MDAL_G_referenceTime( MDAL_DatasetGroupH group );
MDAL_EXPORT void MDAL_G_setReferenceTime( MDAL_DatasetGroupH group, const char *referenceTimeISO8601 );
MDAL_EXPORT bool MDAL_G_isTemporal( MDAL_DatasetGroupH group );
MDAL_EXPORT const char *MDAL_G_uri( MDAL_DatasetGroupH group );

/* ---- datasets ---- */
MDAL_EXPORT MDAL_DatasetGroupH MDAL_D_group( MDAL_DatasetH dataset );
MDAL_EXPORT double MDAL_D_time( MDAL_DatasetH dataset );
MDAL_EXPORT int MDAL_D_volumesCount( MDAL_DatasetH dataset );
MDAL_EXPORT int MDAL_D_maximumVerticalLevelCount( MDAL_DatasetH dataset );
MDAL_EXPORT int MDAL_D_valueCount( MDAL_DatasetH dataset );
MDAL_EXPORT bool MDAL_D_isValid( MDAL_DatasetH dataset );
MDAL_EXPORT bool MDAL_D_hasActiveFlagCapability( MDAL_DatasetH dataset );
/* The result is the number of values written, which may be less than count. Ten 2D vectors need
   room for 20 doubles, though count is 10. */
MDAL_EXPORT int MDAL_D_data( MDAL_DatasetH dataset, int indexStart, int count, MDAL_DataType dataType, void *buffer );
MDAL_EXPORT void MDAL_D_minimumMaximum( MDAL_DatasetH dataset, double *min, double *max );

#ifdef __cplusplus
}
#endif

#endif /* MDAL_H */
