--------------------------------------------------------------------------------
--  Handler.......... : onInit
--  Description...... : Gives the settings their defaults, then loads the
--                      saved ones, which replace the values of the variables
--                      the environment has. Without a save (the first run) it
--                      sets two kept values and a temporary one and saves
--                      them; with one (the next run) it reports what was
--                      loaded, then deletes the save and loads again. Either
--                      way it then asks for the content packs.
--------------------------------------------------------------------------------

function KessumCheck.onInit ( )
    application.setCurrentUserEnvironmentVariable ( "BestLap", 0 )
    application.setCurrentUserEnvironmentVariable ( "Driver", "nobody" )
    application.setCurrentUserEnvironmentVariable ( "_Scratch", 0 )
    save.startLoading ( )
    local nLoaded = save.getOperationStatus ( )
    if ( nLoaded == save.kNotFound )
    then
        application.setCurrentUserEnvironmentVariable ( "BestLap", 61.5 )
        application.setCurrentUserEnvironmentVariable ( "Driver", "Rhea" )
        application.setCurrentUserEnvironmentVariable ( "_Scratch", 7 )
        save.startSaving ( )
        log.message ( "KessumRun: nothing to load; saved with status ", save.getOperationStatus ( ) )
    else
        log.message ( "KessumRun: loaded with status ", nLoaded,
                      "; BestLap ", application.getCurrentUserEnvironmentVariable ( "BestLap" ),
                      "; Driver ", application.getCurrentUserEnvironmentVariable ( "Driver" ),
                      "; _Scratch ", application.getCurrentUserEnvironmentVariable ( "_Scratch" ) )
        save.startDeleting ( )
        local nDeleted = save.getOperationStatus ( )
        save.startLoading ( )
        log.message ( "KessumRun: deleted with status ", nDeleted,
                      "; loading again gives ", save.getOperationStatus ( ) )
    end
    store.loadDLC ( )
end
