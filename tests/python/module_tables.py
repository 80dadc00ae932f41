"""The module body's tables: its classes and its exception classes, in the order the module adds them."""

MODULE_CLASSES = [
    "PyValueSource", "PyVtype", "PySense", "PyCtype", "PyComparator", "PyTranslationTarget", "PyUnbounded",
    "PyExpression", "PyVariable", "PyEnvironment", "PyBounds", "PyModel", "PyModelMetadata", "PyConstraint",
    "PyModelSpecs", "PyConstraintCollection", "PySolution", "PyTimer", "PyConstraintCollectionIterator",
    "PyExpressionIterator", "PyConstant", "PyLinear", "PyQuadratic", "PyHigherOrder", "PyLpTranslator",
    "PyMpsTranslator", "PyBqmTranslator", "PyQuboTranslator", "PyQubo", "PyPassManager", "PyPipeline",
    "PyIfElsePass", "PyIR", "PyAnalysisCache", "PyLogElement", "PyActionType", "PyTransformationOutcome",
    "PyTransformationPass", "PyAnalysisPass", "PyMetaAnalysisPass", "PyChangeSensePass", "PyMaxBiasAnalysis",
    "PyBinarySpinPass", "PyToUnconstrainedBinaryPipeline", "PyToBinaryMinimizationPipeline",
    "PyIntegerToBinaryPass", "PyCheckModelSpecsAnalysis", "PyEqualityConstraintsToQuadraticPenaltyPass",
    "PyGeToLeConstraintsPass", "PyLeToEqConstraintsPass", "PyMinValueForConstraintsAnalysis", "PySpecsAnalysis",
]

EXCEPTIONS = [
    "PyVexaModelError", "PyUnsupportedOperationError", "PyCompressionError", "PyInternalPanicError",
    "PyComputationError", "PyDuplicateConstraintNameError", "PyVariableOutOfRangeError", "PyVariableExistsError",
    "PyVariableNotExistingError", "PyVariableCreationError", "PyVariablesFromDifferentEnvsError",
    "PyDifferentEnvsError", "PyNoActiveEnvironmentFoundError", "PyMultipleActiveEnvironmentsError",
    "PyDecodeError", "PyIllegalConstraintNameError", "PyTranslationError", "PyModelNotQuadraticError",
    "PyModelNotUnconstrainedError", "PyModelSenseNotMinimizeError", "PyModelVtypeError", "PyVariableNamesError",
    "PyEvaluationError", "PySolutionTranslationError", "PySampleIncorrectLengthError",
    "PySampleUnexpectedVariableError", "PySampleIncompatibleVtypeError", "PyStartCannotBeInferredError",
    "PySampleColCreationError", "PyNoConstraintForKeyError", "PyTransformationError",
    "PyTransformationPassError", "PyAnalysisPassError", "PyIfElsePassError", "PyMetaAnalysisPassError",
    "PyCompilationError", "PyRandomSamplingError",
]
